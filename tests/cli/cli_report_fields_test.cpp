// rtu walk --report with --operator, --work-order and --serial: who and what the report is for,
// in its JSON and on its page as typed, against simulated relay cards on a pseudo-terminal bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "cli_process.h"
#include "cli_report_support.h"
#include "sim/rtu/simulated_rtu_bus.h"
#if VELQUOR_HAVE_REPORT_PDF
#include "tests/support/pdf_reader.h"
#endif

namespace velquor::testing {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Each test gets its own bus with cards 1, 2 and 3 and its own temporary folder, so neither
// traffic nor report files carry over from one test to another.
class CliReportFields : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int id : {1, 2, 3}) {
            bus_.add_card({.slave_id = id});
        }
    }

    // Builds a walk over all three cards that writes `report`, with the test's own options last.
    // Both waits are set to 0 because a simulated bus needs neither, which keeps the runs short.
    std::vector<std::string> walk(const std::string& report, std::vector<std::string> more) {
        std::vector<std::string> args = {"rtu",      "walk",  "--port",         bus_.port_path(),
                                         "--ids",    "1,2,3", "--pause-ms",     "0",
                                         "--report", report,  "--open-wait-ms", "0"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Only composes the name; the file exists once the program has written it.
    std::string path(const char* name) const {
        return dir_.filePath(QString::fromLatin1(name)).toStdString();
    }

    sim::SimulatedRtuBus bus_;
    QTemporaryDir dir_;
};

TEST_F(CliReportFields, TheJsonNamesTheTechnicianTheWorkOrderAndTheSerialOfEachCardGiven) {
    const std::string report = path("linea-3.json");
    // The serials come in the order 3, 1 and around the other options, so each must be matched by
    // its ID and not by its position. The work order has spaces at both ends, which the report
    // drops.
    const auto r = run_cli(walk(report, {"--serial", "3=VQ-0003", "--operator", "Ana Pérez",
                                         "--work-order", " OT-2291 ", "--serial", "1=VQ-0001"}),
                           60s);
    ASSERT_EQ(r.exit_code, 0) << r;
    const QJsonObject json = read_report(report);
    EXPECT_EQ(json["operator"].toString(), QStringLiteral("Ana Pérez"));
    EXPECT_EQ(json["work_order"].toString(), "OT-2291");
    const QJsonArray cards = json["cards"].toArray();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].toObject()["serial"].toString(), "VQ-0001");
    // Card 2 was given no serial, and its neighbours' must not slide into its place.
    EXPECT_TRUE(cards[1].toObject()["serial"].isNull());
    EXPECT_EQ(cards[2].toObject()["serial"].toString(), "VQ-0003");
}

TEST_F(CliReportFields, WithoutThemTheJsonSaysNoneWasGiven) {
    const std::string report = path("sin-datos.json");
    const auto r = run_cli(walk(report, {}), 60s);
    ASSERT_EQ(r.exit_code, 0) << r;
    const QJsonObject json = read_report(report);
    // json is const, so a missing key would read as undefined, for which isNull() is false: both
    // keys must be there and hold null.
    EXPECT_TRUE(json["operator"].isNull());
    EXPECT_TRUE(json["work_order"].isNull());
    EXPECT_TRUE(json["cards"].toArray()[0].toObject()["serial"].isNull());
}

#if VELQUOR_HAVE_REPORT_PDF
TEST_F(CliReportFields, MarkupInThemShowsOnThePageAsTyped) {
    // Each value would break a page that took it as markup: tags that would turn bold or close the
    // table, "%1", which QString::arg would replace, and "&amp;", which would shrink to "&".
    const std::string report = path("marcas.pdf");
    const auto r =
        run_cli(walk(report, {"--operator", "<b>Ana</b> & %1", "--work-order",
                              "</td></tr></table><h1>OT</h1>", "--serial", "2=<i>VQ</i>&amp;"}),
                60s);
    ASSERT_EQ(r.exit_code, 0) << r;
    const std::string words = pdf_words(report);
    EXPECT_THAT(words, HasSubstr("Técnico <b>Ana</b> & %1"));
    EXPECT_THAT(words, HasSubstr("</td></tr></table><h1>OT</h1>"));
    EXPECT_THAT(words, HasSubstr("Números de serie ID 2: <i>VQ</i>&amp;"));
    // A heading or a broken table could also push the content onto a second page.
    EXPECT_EQ(pdf_info(report, "Pages"), "1");
}
#endif

TEST_F(CliReportFields, ARefusedFieldExitsTwoWithNothingSent) {
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
    };
    const std::string report = path("nunca.json");
    // In turn: a serial without an ID while three cards are walked, an ID outside 1, 2 and 3, and
    // a line break inside the name.
    const std::vector<Case> cases = {
        {{"--serial", "VQ-1"},
         "Numero de serie: con varias tarjetas cada numero va con el ID de su tarjeta."},
        {{"--serial", "9=VQ-9"},
         "Numero de serie: el ID 9 no esta entre las tarjetas del recorrido."},
        {{"--operator", "Ana\nPérez"},
         "Tecnico: solo texto en una linea, sin tabuladores ni caracteres de control."},
    };
    for (const auto& c : cases) {
        const auto r = run_cli(walk(report, c.args));
        EXPECT_EQ(r.exit_code, 2) << r;
        // Compares the whole of standard error, so any extra line fails as well.
        EXPECT_EQ(r.err, "Datos del informe: " + c.refusal + "\n") << r;
    }
    // Written out in full because walk() adds --report, and this case is about its absence.
    const auto r = run_cli({"rtu", "walk", "--port", bus_.port_path(), "--ids", "1",
                            "--open-wait-ms", "0", "--work-order", "OT-1"});
    EXPECT_EQ(r.exit_code, 2) << r;
    EXPECT_EQ(r.err,
              "Datos del informe: --work-order solo vale con --report: sin informe no queda "
              "escrito en ningun sitio.\n");
    // The bus keeps its record for the whole test, so this one check covers all four refused runs.
    EXPECT_TRUE(bus_.received().empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(report)));
}

}  // namespace
}  // namespace velquor::testing
