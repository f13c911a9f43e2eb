// rtu walk --report: the walk's test report, written at the end whatever the outcome, against
// simulated relay cards on a pseudo-terminal bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <csignal>

#include "cli_process.h"
#include "cli_report_support.h"
#include "sim/rtu/simulated_rtu_bus.h"
#if VELQUOR_HAVE_REPORT_PDF
#include "tests/support/case_names.h"
#include "tests/support/pdf_reader.h"
#endif

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Three cards with IDs 1 to 3 share one bus, and the reports go to a temporary folder. gtest
// builds a new fixture for each test, so neither traffic nor files carry over.
class CliRtuReport : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int id : {1, 2, 3}) {
            bus_.add_card({.slave_id = id});
        }
    }

    // One cycle without pauses unless `more` says otherwise.
    std::vector<std::string> walk(const std::string& report,
                                  std::vector<std::string> more = {"--pause-ms", "0"}) {
        std::vector<std::string> args = {"rtu",   "walk",  "--port",   bus_.port_path(),
                                         "--ids", "1,2,3", "--report", report};
        // `more` replaces the default options instead of adding to them, so a caller that passes
        // its own must name --pause-ms again if it wants a certain pause.
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Card 2 answers up to its K3, then nothing more.
    void silence_card_2_after_its_k3() {
        bus_.set_trace([this](const sim::BusExchange& exchange) {
            const Bytes& f = exchange.request;
            // In an FC15 request byte 0 is the slave ID, byte 1 the function and byte 7 the mask,
            // so this is card 2 being told 0x04, which is bit 2 or K3. The size is checked first
            // to keep the indexes in range. Asking for a reply makes sure K3 was answered, so the
            // first write to go unanswered is K4.
            if (f.size() >= 8 && f[0] == 2 && f[1] == 0x0F && f[7] == 0x04 && exchange.reply) {
                bus_.set_card_faults(2, {.silent = true});
            }
        });
    }

    std::string path(const char* name) const {
        return dir_.filePath(QString::fromLatin1(name)).toStdString();
    }

    sim::SimulatedRtuBus bus_;
    QTemporaryDir dir_;
};

// Card 2 fails at K4, which ends the walk before card 3 has its turn. The final switch-off still
// goes to the cards that are left, so the report must tell "never walked" from "not switched off".
TEST_F(CliRtuReport, ACardGoingSilentGivesAJsonReportOfWhatWasConfirmedAndNoAprobado) {
    silence_card_2_after_its_k3();
    const std::string report = path("linea-3.json");
    const auto r = run_cli(walk(report), 60s);
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, HasSubstr("] Informe guardado en " + report + ": NO APROBADO.\n"));

    const QJsonObject json = read_report(report);
    EXPECT_EQ(json["verdict"].toString(), "NO APROBADO");
    EXPECT_EQ(json["walk"].toString(), "rtu");
    EXPECT_EQ(json["ending"].toString(), "failed");
    EXPECT_EQ(json["serial_port"].toString().toStdString(), bus_.port_path());
    // One card without confirmation is enough for the whole walk to count as not confirmed,
    // although card 3 confirms its own switch-off further down.
    EXPECT_EQ(json["final_switch_off"].toString(), "not_confirmed");
    EXPECT_EQ(json["failures"].toArray(),
              QJsonArray{"Secuencia detenida: Tarjeta 2, K4/bit 3 fallo tres veces."});
    const QJsonArray cards = json["cards"].toArray();
    ASSERT_EQ(cards.size(), 3);
    std::vector<std::string> words;
    for (const auto& card : cards) {
        words.push_back(relay_word(card.toObject()));
    }
    // Card 1 confirmed its eight relays. Card 2 confirmed K1 to K3, had K4 written without an
    // answer and K5 to K8 left alone. Card 3 was not reached.
    EXPECT_THAT(words, ElementsAre("OOOOOOOO", "OOOF----", "--------"));
    // The silent card, by its ID, with the attempts of the relay it did not confirm.
    const QJsonObject silent = cards[1].toObject();
    EXPECT_EQ(silent["id"].toInt(), 2);
    // Index 3 is K4, and its three attempts agree with "fallo tres veces" in the failure text.
    EXPECT_EQ(silent["relays"].toArray()[3].toObject()["attempts"].toInt(), 3);
    EXPECT_EQ(silent["final_switch_off"].toString(), "not_confirmed");
    EXPECT_EQ(cards[2].toObject()["final_switch_off"].toString(), "confirmed");
}

#if VELQUOR_HAVE_REPORT_PDF
TEST_F(CliRtuReport, ACardGoingSilentGivesAOnePagePdfWithTheTable) {
    silence_card_2_after_its_k3();
    const std::string report = path("linea-3.pdf");
    const auto r = run_cli(walk(report), 60s);
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, HasSubstr("] Informe guardado en " + report + ": NO APROBADO.\n"));
    EXPECT_EQ(pdf_info(report, "Pages"), "1");
    EXPECT_THAT(pdf_words(report), HasSubstr("NO APROBADO"));
    const std::string table = pdf_text(report);
    // The columns are padded with a varying number of spaces, hence " +" between the cells. The
    // row patterns start at a line break, then give the card's position and its ID, so a result
    // cannot be taken from another card's row.
    EXPECT_THAT(table, ::testing::ContainsRegex("Tarjeta +ID +K1 +K2 +K3 +K4 +K5 +K6 +K7 +K8"));
    EXPECT_THAT(table, ::testing::ContainsRegex("\n *1 +1 +OK +OK +OK +OK +OK +OK +OK +OK "));
    EXPECT_THAT(table, ::testing::ContainsRegex("\n *2 +2 +OK +OK +OK +FALLO +— +— +— +— "));
    EXPECT_THAT(table, ::testing::ContainsRegex("\n *3 +3 +— +— +— +— +— +— +— +— "));
}
#endif

TEST_F(CliRtuReport, AStopBySignalStillWritesTheReport) {
    const std::string report = path("detenida.json");
    // Zero cycles means walking until stopped, so the program cannot end by itself before the
    // signal. The 100 ms pause leaves time for the signal to land within the first cycle.
    CliProcess cli(walk(report, {"--cycles", "0", "--pause-ms", "100"}));
    ASSERT_TRUE(bus_.wait_for_frames(3 + 2, 20s));  // the initial switch-offs, then K1 and K2
    cli.signal(SIGINT);
    const auto r = cli.finish(30s);
    // 130 is 128 + 2, the shell's number for a program ended by SIGINT; here it says that the stop
    // went as it should, with the final switch-off confirmed.
    ASSERT_EQ(r.exit_code, 130) << r;
    const QJsonObject json = read_report(report);
    EXPECT_EQ(json["ending"].toString(), "stopped");
    EXPECT_EQ(json["final_switch_off"].toString(), "confirmed");
    // Not one whole cycle: nothing is proved for the relays the walk never reached.
    EXPECT_EQ(json["verdict"].toString(), "NO APROBADO");
}

TEST_F(CliRtuReport, AReportThatCannotBeSavedAtTheEndMakesTheWalkAFailure) {
    QTemporaryDir gone;
    const std::string report = gone.filePath(QStringLiteral("informe.json")).toStdString();
    CliProcess cli(walk(report, {"--cycles", "0", "--pause-ms", "100"}));
    // The folder has to exist until the walk has begun, because a missing folder is refused at the
    // start with exit status 2. A fourth frame, after the three initial switch-offs, shows that
    // the start is over.
    ASSERT_TRUE(bus_.wait_for_frames(3 + 1, 20s));
    ASSERT_TRUE(gone.remove());
    cli.signal(SIGINT);
    const auto r = cli.finish(30s);
    // The report that could not be saved outweighs the stop: the status is 1, not the 130 of a
    // clean stop.
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.err, HasSubstr("Informe: No se pudo guardar " + report + ": La carpeta "));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(report)));
}

// One report path that must be refused. The folder's real path is not known when the cases are
// listed, so both strings may hold "{dir}" and the test fills it in.
struct Refusal {
    std::string name;
    std::string report;  // "{dir}" is the test's folder
    std::string says;
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) {
    return out << r.name;
}

class CliRtuReportRefused : public CliRtuReport, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CliRtuReportRefused, BeforeTheWalkWithNothingSent) {
    // Replaces the first "{dir}", five characters long, and returns a text without one unchanged.
    // It serves the path on the command line and the expected message alike, so both name the same
    // folder.
    const auto in_dir = [this](std::string text) {
        if (const auto at = text.find("{dir}"); at != std::string::npos) {
            text.replace(at, 5, dir_.path().toStdString());
        }
        return text;
    };
    const auto r = run_cli(walk(in_dir(GetParam().report)));
    ASSERT_EQ(r.exit_code, 2) << r;
    // A substring is enough, so a case may give just the start of the message, as the one that
    // stops before the offending path does.
    EXPECT_THAT(r.err, HasSubstr("Informe: " + in_dir(GetParam().says))) << r;
    EXPECT_TRUE(bus_.received().empty());
    // The refusal must leave no file behind either, not even an empty report.
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Reports, CliRtuReportRefused,
    ::testing::Values(Refusal{"NeitherPdfNorJson", "{dir}/informe.txt",
                              "El informe se guarda en un archivo .pdf o .json, no en "},
                      Refusal{"AFolderThatIsNotThere", "{dir}/no-existe/informe.json",
                              "La carpeta {dir}/no-existe no existe."},
                      Refusal{"AFolder", "{dir}",
                              "El informe se guarda en un archivo .pdf o .json"}),
    velquor::test::NamedCase());

// Installed alone, as a test station does: JSON works, a PDF is refused naming the package that
// brings its helper.
TEST_F(CliRtuReport, WithoutTheWindowsPackageAPdfIsRefusedBeforeTheWalkAndJsonStillWorks) {
    // The empty second argument makes install_cli leave the helper out, so this folder holds
    // nothing but the program itself.
    QTemporaryDir root;
    const std::string cli = install_cli(root, "");
    const auto refused = run_cli(walk(path("informe.pdf")), 30s, cli);
    ASSERT_EQ(refused.exit_code, 2) << refused;
    EXPECT_THAT(refused.err,
                HasSubstr("Informe: No se puede escribir un informe PDF: falta velquor-report-pdf, "
                          "que instala el paquete velquor-communication-tester."));
    EXPECT_TRUE(bus_.received().empty());

    // The same copy and the same walk, with just the file's ending changed, so the refusal above
    // came from the PDF and not from the installation or the bus. A whole cycle with every relay
    // confirmed gives APROBADO.
    const auto json = run_cli(walk(path("informe.json")), 30s, cli);
    ASSERT_EQ(json.exit_code, 0) << json;
    EXPECT_EQ(read_report(path("informe.json"))["verdict"].toString(), "APROBADO");
}

#if VELQUOR_HAVE_REPORT_PDF
TEST_F(CliRtuReport, InstalledBesideTheWindowsHelperItDrawsThePdf) {
    QTemporaryDir root;
    // The same layout as in the test before, now with the helper under usr/libexec of the same
    // root.
    const std::string cli = install_cli(root, VELQUOR_REPORT_PDF_PATH);
    const auto r = run_cli(walk(path("informe.pdf")), 30s, cli);
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_THAT(pdf_words(path("informe.pdf")), HasSubstr(" APROBADO "));
}
#endif

}  // namespace
}  // namespace velquor::testing
