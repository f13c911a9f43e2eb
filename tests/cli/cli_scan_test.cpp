// velquor-cli rtu scan as a process against velquor-card-sim's bus, both programs as a technician
// runs them: what it finds, what it prints, its exit status, a stop by signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "tests/tools/card_sim_process.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Generous, so a loaded machine cannot make a card that answers at once look absent.
const std::string kMargin = "150";

class CliScanTest : public ::testing::Test {
  protected:
    // Starts velquor-card-sim rtu with `switches` and returns its pseudo-terminal.
    std::string start_bus(const std::vector<std::string>& switches) {
        std::vector<std::string> args = {"rtu"};
        args.insert(args.end(), switches.begin(), switches.end());
        sim_ = std::make_unique<CardSimProcess>(args);
        EXPECT_TRUE(sim_->started());
        pty_ = sim_->ready();
        EXPECT_THAT(pty_, StartsWith("/dev/pts/"));
        return pty_;
    }

    std::vector<std::string> scan_args(std::vector<std::string> more) const {
        std::vector<std::string> out = {"rtu",         "scan",  "--port",         pty_,
                                        "--margin-ms", kMargin, "--open-wait-ms", "0"};
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }

    // The simulator's trace lines of `count` frames, one per request it took off the line; a test
    // failure for any frame that was not a read of a card's baud code register.
    std::vector<std::string> traced_reads(std::size_t count) {
        static const QRegularExpression read(
            QStringLiteral("^ID ([0-9]+) a ([0-9]+): FC03 leer registro 8 -> "));
        std::vector<std::string> reads;
        while (reads.size() < count) {
            const auto line = sim_->next_line([](const std::string& text) {
                return text.rfind("ID ", 0) == 0 || text.rfind("difusi", 0) == 0;
            });
            if (!line) {
                ADD_FAILURE() << "the simulator traced " << reads.size() << " of " << count
                              << " frames";
                break;
            }
            EXPECT_TRUE(read.match(QString::fromStdString(*line)).hasMatch()) << *line;
            reads.push_back(*line);
        }
        return reads;
    }

    std::unique_ptr<CardSimProcess> sim_;
    std::string pty_;
};

TEST_F(CliScanTest, FindsCardsAtThreeRatesAmongDeadIdsThroughEchoAndNoiseNoneMissedNoneInvented) {
    start_bus({"--ids", "2,5,9,10", "--codes", "5=4,9=7", "--dead", "7", "--echo", "--noise"});
    const auto r = run_cli(scan_args({"--ids", "1-10", "--bauds", "115200,9600,38400,19200"}),
                           std::chrono::seconds(60));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_THAT(
        log_texts(r),
        ElementsAre("Busqueda de tarjetas en " + pty_ +
                        ": IDs 1-10 a 9600, 19200, 38400, 115200 bit/s; margen 150 ms.",
                    "Encontrada: ID 2 a 9600 bit/s (codigo 3)",
                    "Encontrada: ID 10 a 9600 bit/s (codigo 3)",
                    "Encontrada: ID 5 a 19200 bit/s (codigo 4)",
                    "Encontrada: ID 9 a 115200 bit/s (codigo 7)",
                    "Busqueda terminada: 32 consulta(s); 4 tarjeta(s): ID 2 a 9600 bit/s, ID 10 "
                    "a 9600 bit/s, ID 5 a 19200 bit/s, ID 9 a 115200 bit/s."));
    // 10 IDs at 9600, then the 8, 7 and 7 that had not answered yet; nothing else went out.
    const auto reads = traced_reads(32);
    ASSERT_EQ(reads.size(), 32u);
    EXPECT_THAT(reads[0], StartsWith("ID 1 a 9600: "));
    EXPECT_THAT(reads[10], StartsWith("ID 1 a 19200: "));
    EXPECT_THAT(reads[31], StartsWith("ID 9 a 115200: FC03 leer registro 8 -> valor 7"));
    EXPECT_FALSE(sim_->next_line([](const std::string& text) { return text.rfind("ID ", 0) == 0; },
                                 std::chrono::milliseconds(500)))
        << "a 33rd frame";
}

TEST_F(CliScanTest, JsonGivesOneObjectPerCardFoundAndTheSummaryWithEveryCard) {
    start_bus({"--ids", "3,4", "--codes", "4=6"});
    const auto r = run_cli(scan_args({"--ids", "1-4", "--bauds", "9600,57600", "--json"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.json_lines();
    std::vector<QJsonObject> found;
    for (const auto& line : lines) {
        if (line["event"].toString() == "scan_found") {
            found.push_back(line);
        }
    }
    ASSERT_EQ(found.size(), 2u) << r;
    EXPECT_EQ(
        found[0],
        (QJsonObject{{"event", "scan_found"}, {"slave_id", 3}, {"baud_rate", 9600}, {"code", 3}}));
    EXPECT_EQ(
        found[1],
        (QJsonObject{{"event", "scan_found"}, {"slave_id", 4}, {"baud_rate", 57600}, {"code", 6}}));
    ASSERT_GE(lines.size(), 2u);
    const auto summary = lines[lines.size() - 2];
    EXPECT_EQ(summary["event"].toString(), "scan_finished");
    EXPECT_EQ(summary["probes"].toInt(), 7);
    EXPECT_EQ(summary["refused"].toInt(), 0);
    EXPECT_FALSE(summary["stopped"].toBool());
    EXPECT_FALSE(summary["failed"].toBool());
    EXPECT_EQ(summary["cards"].toArray(),
              (QJsonArray{QJsonObject{{"slave_id", 3}, {"baud_rate", 9600}, {"code", 3}},
                          QJsonObject{{"slave_id", 4}, {"baud_rate", 57600}, {"code", 6}}}));
    EXPECT_EQ(lines.back(), (QJsonObject{{"event", "result"}, {"exit", 0}}));
}

TEST_F(CliScanTest, ABusWhereNothingAnswersExitsOne) {
    start_bus({"--ids", "1", "--codes", "1=7", "--dead", "2"});
    const auto r = run_cli(scan_args({"--ids", "1-3", "--bauds", "9600,19200"}));
    ASSERT_EQ(r.exit_code, 1) << r;
    const auto texts = log_texts(r);
    ASSERT_FALSE(texts.empty()) << r;
    EXPECT_EQ(texts.back(), "Busqueda terminada: 6 consulta(s); ninguna tarjeta respondio.");
}

class CliScanStop : public CliScanTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliScanStop, ASignalStopsTheScanBetweenProbesAndKeepsWhatItFound) {
    start_bus({"--ids", "1"});
    CliProcess cli(scan_args({}));
    // The scan has found card 1 and goes on through the other IDs at 9600.
    ASSERT_TRUE(sim_->next_line_starting("ID 6 a 9600: "));
    cli.signal(GetParam());
    const auto r = cli.finish();
    ASSERT_EQ(r.exit_code, 130) << r;
    const auto texts = log_texts(r);
    ASSERT_GE(texts.size(), 3u) << r;
    EXPECT_EQ(texts[1], "Encontrada: ID 1 a 9600 bit/s (codigo 3)");
    static const QRegularExpression stopped(
        QStringLiteral("^Busqueda detenida: ([0-9]+) consulta\\(s\\); 1 tarjeta\\(s\\): ID 1 a "
                       "9600 bit/s\\.$"));
    const auto match = stopped.match(QString::fromStdString(texts.back()));
    ASSERT_TRUE(match.hasMatch()) << texts.back();
    // Far from the 248 probes of the whole scan: it stopped within a probe or two of the signal.
    const int probes = match.captured(1).toInt();
    EXPECT_GE(probes, 6);
    EXPECT_LE(probes, 12);
}

// Every signal that would end the program stops the scan as Ctrl-C does.
INSTANTIATE_TEST_SUITE_P(Signals, CliScanStop, ::testing::ValuesIn(TERMINATING_SIGNALS),
                         [](const auto& info) { return signal_name(info.param); });

// `velquor-cli rtu scan --json | head -n 3`: once the reader has gone, writing stops and the scan
// ends between two probes, as on Ctrl-C, instead of probing the rest of the bus for nobody.
TEST_F(CliScanTest, AClosedStandardOutputStopsTheScanBetweenProbesAndExits141) {
    start_bus({"--ids", "1"});
    // One rate, so no rate change (whose log text would also find the output closed) comes
    // between the probes: only the scan's own lines can notice. The 30 IDs after card 1 take 15 s
    // at a margin of 500 ms; a scan that wrote on for nobody would finish them and exit 0.
    const auto r =
        run_cli_closing_output_after({"rtu", "scan", "--port", pty_, "--bauds", "9600",
                                      "--margin-ms", "500", "--open-wait-ms", "0", "--json"},
                                     3);
    ASSERT_EQ(r.lines_read.size(), 3u) << r;
    ASSERT_TRUE(r.exited) << r;
    // Card 1 answered the first probe, so the scan had found something when it stopped.
    EXPECT_EQ(r.exit_code, 141) << r;
}

TEST(CliScanValues, ARefusedValueExitsTwoWithTheDialogAndNothingIsOpened) {
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {{"--ids", "0-5"}, "IDs a buscar: El ID 0 no es valido: los IDs van de 1 a 31."},
        {{"--bauds", "14400"},
         "Velocidades a probar: \"14400\" no es un baud rate del bus. Use all o una lista de "
         "1200, 2400, 4800, 9600, 19200, 38400, 57600 y 115200."},
        {{"--margin-ms", "5001"}, "Margen: El margen debe estar entre 0 y 5000 ms."}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"rtu", "scan", "--port", "/dev/velquor-no-such-port"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 2) << r;
        EXPECT_TRUE(r.out.empty()) << r;
        EXPECT_EQ(r.err, c.refusal + "\n") << r;
    }
}

}  // namespace
}  // namespace velquor::testing
