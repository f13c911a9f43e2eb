// Saving a document the user asked for: whole or not at all, failures in Spanish.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/errors.h"
#include "procedures/report_file.h"

namespace velquor {
namespace {

using ::testing::HasSubstr;
using ::testing::Optional;

// Runs save_file and save_path_problem on real files in a temporary folder that each test gets for
// itself. A save is judged by the bytes found on disk afterwards and by the exact Spanish text of
// the OsError. save_file takes either the bytes or a callback that writes to a device and returns
// false when it could not finish.
std::string contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll().toStdString();
}

class ReportFile : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir dir_;
};

TEST_F(ReportFile, SavesTheBytesAndReplacesAnOlderFile) {
    const std::string file = path("informe.json");
    save_file(file, "viejo");
    save_file(file, std::string("{\"a\": \"\xC3\xA9\"}\n"));
    EXPECT_EQ(contents(file), "{\"a\": \"\xC3\xA9\"}\n");
}

TEST_F(ReportFile, AWriteThatFailsHalfWayLeavesTheOlderFileAsItWas) {
    const std::string file = path("informe.pdf");
    save_file(file, "el informe anterior");
    try {
        // The callback puts part of the text on the device before it returns false, so the older
        // file survives only if those bytes never reach the target itself.
        save_file(file, [](QIODevice& device) {
            device.write("medio inf");
            return false;
        });
        FAIL() << "a failed write was taken as saved";
    } catch (const OsError& e) {
        EXPECT_EQ(e.message(),
                  "No se pudo guardar " + file + ": no se pudo escribir (disco lleno?)");
    }
    EXPECT_EQ(contents(file), "el informe anterior");
    // A temporary file left behind in the same folder would show up as a second entry here.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"informe.pdf"});
}

TEST_F(ReportFile, APathThatCannotTakeTheFileIsToldBeforeAnythingIsWritten) {
    EXPECT_EQ(save_path_problem(path("informe.json")), std::nullopt);
    EXPECT_THAT(save_path_problem(""), Optional(std::string("Indique el nombre del archivo.")));
    EXPECT_THAT(save_path_problem(dir_.path().toStdString()),
                Optional(HasSubstr(" es una carpeta")));
    const std::string missing = path("no-existe");
    EXPECT_THAT(save_path_problem(missing + "/informe.json"),
                Optional("La carpeta " + missing + " no existe."));
    try {
        save_file(missing + "/informe.json", "x");
        FAIL() << "saved into a folder that does not exist";
    } catch (const OsError& e) {
        // The message is save_file's own prefix and path, followed by the text save_path_problem
        // gives for that path.
        EXPECT_EQ(e.message(), "No se pudo guardar " + missing + "/informe.json: La carpeta " +
                                   missing + " no existe.");
    }
}

}  // namespace
}  // namespace velquor
