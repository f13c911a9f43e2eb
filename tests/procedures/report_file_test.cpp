// Saving a document the user asked for: whole or not at all, failures in Spanish.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <ostream>

#include "common/errors.h"
#include "procedures/report_file.h"
#include "tests/support/case_names.h"
#include "tests/support/small_filesystem.h"

namespace velquor {
namespace {

using ::testing::HasSubstr;
using ::testing::Optional;

// Uses EXPECT_TRUE because a fatal assertion cannot be used in a function that returns a value. If
// the file cannot be opened the test is marked as failed and the caller goes on with an empty
// string.
std::string contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll().toStdString();
}

// A path as messages name it: as the system writes paths, whichever separator was typed.
std::string native(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path)).toStdString();
}

class ReportFile : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    // Each test gets its own fixture and so its own empty folder, removed with the fixture; the
    // checks on folder contents rely on that.
    QTemporaryDir dir_;
};

TEST_F(ReportFile, SavesTheBytesAndReplacesAnOlderFile) {
    const std::string file = path("informe.json");
    save_file(file, "viejo");
    // The two escaped bytes are one accented letter in UTF-8, and the text ends in a newline: both
    // must reach the disk unchanged.
    save_file(file, std::string("{\"a\": \"\xC3\xA9\"}\n"));
    EXPECT_EQ(contents(file), "{\"a\": \"\xC3\xA9\"}\n");
}

TEST_F(ReportFile, AWriteThatFailsHalfWayLeavesTheOlderFileAsItWas) {
    const std::string file = path("informe.pdf");
    save_file(file, "el informe anterior");
    try {
        // The writer puts nine bytes on the device and then returns false. That return value alone
        // makes the save fail, since the device itself reported no error.
        save_file(file, [](QIODevice& device) {
            device.write("medio inf");
            return false;
        });
        FAIL() << "a failed write was taken as saved";
    } catch (const OsError& e) {
        EXPECT_EQ(e.message(),
                  "No se pudo guardar " + native(file) + ": no se pudo preparar el documento");
    }
    EXPECT_EQ(contents(file), "el informe anterior");
    // Listing the folder shows that no temporary or partial file stays beside the older one.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"informe.pdf"});
}

TEST_F(ReportFile, APathThatCannotTakeTheFileIsToldBeforeAnythingIsWritten) {
    // No value means that the path can be used; the file itself does not exist yet.
    EXPECT_EQ(save_path_problem(path("informe.json")), std::nullopt);
    EXPECT_THAT(save_path_problem(""), Optional(std::string("Indique el nombre del archivo.")));
    EXPECT_THAT(save_path_problem(dir_.path().toStdString()),
                Optional(HasSubstr(" es una carpeta")));
    const std::string missing = path("no-existe");
    EXPECT_THAT(save_path_problem(missing + "/informe.json"),
                Optional("La carpeta " + native(missing) + " no existe."));
    try {
        // save_file refuses the same path by itself, so a caller that skipped save_path_problem
        // gets the same reason, wrapped in the message of the failed save.
        save_file(missing + "/informe.json", "x");
        FAIL() << "saved into a folder that does not exist";
    } catch (const OsError& e) {
        EXPECT_EQ(e.message(), "No se pudo guardar " + native(missing + "/informe.json") +
                                   ": La carpeta " + native(missing) + " no existe.");
    }
}

// A name the system would take but the program could not show as it is: writing it under
// another name, or naming it wrongly in the log, would both mislead.
TEST_F(ReportFile, ANameThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
    // The byte FF cannot occur in UTF-8. The name is joined by hand because path() goes through
    // QString, which would replace that byte and leave a valid name.
    const std::string name = dir_.path().toStdString() + "/informe\xFF.json";
    EXPECT_THAT(save_path_problem(name),
                Optional(std::string("El nombre del archivo no es texto UTF-8 valido; indique otro "
                                     "nombre.")));
    EXPECT_THROW(save_file(name, "x"), OsError);
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

// A save onto a disk that runs out of room, in one piece or in many small ones (as a PDF writer
// hands over its pages): the disk's own reason in Spanish, and the older file as it was.
struct FullDisk {
    std::string name;
    std::int64_t leave_free;  // bytes the disk still takes
    std::size_t size;         // of the new document
    bool in_pieces;
};

// Lets GoogleTest print a case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FullDisk& d) {
    return out << d.name;
}

class ReportFileOnAFullDisk : public ::testing::TestWithParam<FullDisk> {};

TEST_P(ReportFileOnAFullDisk, IsRefusedWithTheReasonAndTheOlderFileStaysWhole) {
    const FullDisk& d = GetParam();
    velquor::testing::SmallFilesystem disk(256 * 1024);
    VELQUOR_NEED_SMALL_FILESYSTEM(disk);
    const std::string file = disk.path("informe.json");
    // The older file has to be saved before the disk is filled, while there is still room for it.
    save_file(file, "el informe anterior");
    ASSERT_TRUE(disk.fill(d.leave_free));

    const std::string document(d.size, 'x');
    const auto write_in_pieces = [&document](QIODevice& device) {
        // Steps of 100 bytes, the last one shorter when needed: 3000 bytes make 30 pieces, and
        // 65536 make 655 full pieces and one of 36.
        for (std::size_t at = 0; at < document.size(); at += 100) {
            const auto piece =
                static_cast<qint64>(std::min<std::size_t>(100, document.size() - at));
            // A device may take fewer bytes than offered or return -1; either one ends the writing
            // as a failure.
            if (device.write(document.data() + at, piece) != piece) {
                return false;
            }
        }
        return true;
    };
    try {
        if (d.in_pieces) {
            save_file(file, write_in_pieces);
        } else {
            save_file(file, document);
        }
        FAIL() << "a save the disk could not take was taken as saved";
    } catch (const OsError& e) {
        // Both ways of saving must give the same message. Even when the writer in pieces returns
        // false, the disk's reason is expected and not the general text about preparing the
        // document.
        EXPECT_EQ(e.message(),
                  "No se pudo guardar " + native(file) + ": No queda espacio en el disco");
    }
    EXPECT_EQ(contents(file), "el informe anterior");
    EXPECT_EQ(disk.names(), QStringList{"informe.json"}) << "nothing is left beside it";
}

// The first two cases leave no room at all. The last two leave 8192 bytes for a document of 65536,
// so a save can begin and run out of room on the way.
INSTANTIATE_TEST_SUITE_P(
    Saves, ReportFileOnAFullDisk,
    ::testing::Values(FullDisk{"AFullDiskAndASmallDocument", 0, 300, false},
                      FullDisk{"AFullDiskAndADocumentInPieces", 0, 3000, true},
                      FullDisk{"AFewPagesFreeAndALargerDocument", 8192, 64 * 1024, false},
                      FullDisk{"AFewPagesFreeAndALargerDocumentInPieces", 8192, 64 * 1024, true}),
    velquor::test::NamedCase());

TEST(ReportFileOnASmallDisk, ADocumentThatFitsReplacesTheOlderOne) {
    velquor::testing::SmallFilesystem disk(256 * 1024);
    VELQUOR_NEED_SMALL_FILESYSTEM(disk);
    const std::string file = disk.path("registro.txt");
    save_file(file, "viejo");
    // The 16384 bytes left hold the new 4000 while the older file still takes its own space, as
    // replacing it whole requires.
    ASSERT_TRUE(disk.fill(16384));
    save_file(file, std::string(4000, 'n'));
    EXPECT_EQ(contents(file), std::string(4000, 'n'));
    EXPECT_EQ(disk.names(), QStringList{"registro.txt"});
}

}  // namespace
}  // namespace velquor
