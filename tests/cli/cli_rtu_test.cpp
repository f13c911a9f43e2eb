// velquor-cli's RTU orders as a process against simulated relay cards on a pseudo-terminal bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "cli_process.h"
#include "common/system_failures.h"
#include "rtu/serial_port.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace velquor::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// One request as a card would see it, reduced to what the tests compare. The defaulted == lets a
// whole list of traffic be checked in one EXPECT_EQ.
struct Write {
    int slave_id;
    int function;
    int value;  // FC15: the mask; FC06: the code
    bool operator==(const Write&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Write& w) {
    return out << "{id " << w.slave_id << ", fc " << w.function << ", " << w.value << "}";
}

// Function 15 sets the eight relays of a card in one write, bit 0 being K1. fc15(2, 129) is 0x81:
// K1 and K8 on, the other six off.
Write fc15(int id, int mask) {
    return {id, 0x0F, mask};
}

// Three cards with IDs 1 to 3 on a bus made anew for each test, so the traffic a test reads is its
// own.
class CliRtuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int id : {1, 2, 3}) {
            bus_.add_card({.slave_id = id});
        }
    }

    // "rtu ORDER --port PTY MORE...": a pseudo-terminal needs no time to boot after it opens, so
    // the order skips that wait unless the test sets it.
    std::vector<std::string> args(std::vector<std::string> more) const {
        // `more` starts with the order and must not be empty: {"set", "--id", "2"} becomes rtu set
        // --port PTY --id 2.
        std::vector<std::string> out = {"rtu", more.front(), "--port", bus_.port_path()};
        out.insert(out.end(), more.begin() + 1, more.end());
        // Appended at the very end, which the test of the open wait relies on when it takes these
        // two words off again.
        if (std::find(out.begin(), out.end(), "--open-wait-ms") == out.end()) {
            out.insert(out.end(), {"--open-wait-ms", "0"});
        }
        return out;
    }

    // The bus's log in the order received, requests that got no answer included. An FC15 frame
    // holds ID, function, two bytes of address, two of count, a byte count and then the mask at
    // index 7, so 02 0F 00 00 00 08 01 81 reads as {2, 15, 129}. An FC06 value takes two bytes and
    // the low one is at index 5. Other functions get the value 0.
    std::vector<Write> traffic() const {
        std::vector<Write> out;
        for (const auto& logged : bus_.received()) {
            const auto& f = logged.frame;
            const int value = f[1] == 0x0F ? f[7] : f[1] == 0x06 ? f[5] : 0;
            out.push_back({f[0], f[1], value});
        }
        return out;
    }

    // Looks through the whole log every 5 ms, so a write that came before the call counts too.
    // Returns false at the limit and leaves it to the caller to fail the test.
    bool wait_for_write(const Write& wanted, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& w : traffic()) {
                if (w == wanted) {
                    return true;
                }
            }
            QThread::msleep(5);
        }
        return false;
    }

    sim::SimulatedRtuBus bus_;
};

// "[HH:MM:SS] text", as the window's log shows it.
void expect_log_line(const std::string& line, const std::string& text) {
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    EXPECT_TRUE(stamp.match(QString::fromStdString(line)).hasMatch()) << line;
    // The stamp takes 11 characters: two brackets, eight for the time and the space after them.
    EXPECT_EQ(line.substr(11), text);
}

TEST_F(CliRtuTest, SetWritesTheMaskOnceAndPrintsTheWindowsLogLine) {
    const auto r = run_cli(args({"set", "--id", "2", "--mask", "129"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    // Exactly one write: no repeat, and no switch-off when the program ends, so the relays stay as
    // the order set them.
    EXPECT_EQ(traffic(), std::vector<Write>{fc15(2, 129)});
    EXPECT_EQ(bus_.card(2).mask, 129);
    const auto lines = r.out_lines();
    ASSERT_EQ(lines.size(), 1u) << r;
    expect_log_line(lines[0], "Control manual ID 2: 0x81.");
    EXPECT_TRUE(r.err.empty()) << r;  // not a terminal: no progress
}

TEST_F(CliRtuTest, ACardThatDoesNotAnswerExitsOneWithTheWorkersText) {
    // The card still receives the request but sends nothing back, so the order fails by timeout
    // with no bytes to show.
    bus_.set_card_faults(3, {.silent = true});
    const auto r = run_cli(args({"set", "--id", "3", "--mask", "1"}));
    ASSERT_EQ(r.exit_code, 1) << r;
    ASSERT_EQ(r.out_lines().size(), 1u) << r;
    expect_log_line(r.out_lines()[0],
                    "ID 3: Timeout sin respuesta FC15 valida. Bytes recibidos: ninguno");
}

TEST_F(CliRtuTest, AWalkOfOneCycleWalksEveryRelayAndConfirmsTheFinalSwitchOff) {
    const auto r = run_cli(args({"walk", "--ids", "1,2,3", "--pause-ms", "0"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    std::vector<Write> expected = {fc15(1, 0), fc15(2, 0), fc15(3, 0)};
    for (int id : {1, 2, 3}) {
        for (int bit = 0; bit < 8; ++bit) {
            expected.push_back(fc15(id, 1 << bit));
        }
        expected.push_back(fc15(id, 0));
    }
    for (int id : {1, 2, 3}) {
        expected.push_back(fc15(id, 0));
    }
    EXPECT_EQ(traffic(), expected);
    const auto lines = r.out_lines();
    ASSERT_EQ(lines.size(), 3u) << r;
    expect_log_line(lines[0], "Secuencia iniciada en " + bus_.port_path() +
                                  "; IDs: 1, 2, 3; RS485 9600 8E1; pausa 0 ms.");
    expect_log_line(lines[1], "Ciclo global 1 completado.");
    expect_log_line(lines[2],
                    "Fin de la secuencia: completada; apagado final confirmado en IDs 1, 2, 3.");
}

// An adapter (or a card) that answers every request only after the reply time-out: each reply
// answers the attempt before, so none may confirm anything. The walk cannot even prepare the card,
// and says so, with every late reply named as discarded.
TEST_F(CliRtuTest, AWalkOnACardThatAnswersLateConfirmsNothingAndLogsTheLateReplies) {
    bus_.set_adapter_faults({.delay = 900ms});
    const auto r = run_cli(args({"walk", "--ids", "1", "--pause-ms", "0"}));
    EXPECT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("confirmado en intento"))) << r;
    EXPECT_THAT(r.out, HasSubstr("] No se pudo preparar la tarjeta 1, ID 1.\n"));
    std::size_t late = 0;
    for (const auto& line : r.out_lines()) {
        late += line.find("ID 1: respuesta tardia descartada: 01 0F 00 00 00 08 54 0D") !=
                std::string::npos;
    }
    // Three attempts of the initial switch-off and the final one.
    EXPECT_EQ(late, 4u) << r;
    EXPECT_EQ(traffic(), std::vector<Write>(4, fc15(1, 0)));
}

// A scan where a card answers but never gives its baud code (it refuses the read) has found no
// card the technician can use: the summary says what happened and the exit status is that of
// no card found.
TEST_F(CliRtuTest, AScanWhoseOnlyAnswerRefusesTheCodeSaysSoAndExitsOne) {
    bus_.set_card_faults(2, {.exception_code = 0x02});
    bus_.remove_card(1);
    bus_.remove_card(3);
    const auto r = run_cli(args({"scan", "--ids", "1-3", "--bauds", "9600,19200"}));
    EXPECT_EQ(r.exit_code, 1) << r;
    const auto lines = r.out_lines();
    ASSERT_FALSE(lines.empty()) << r;
    expect_log_line(lines.back(),
                    "Busqueda terminada: 5 consulta(s); ninguna tarjeta dio su codigo: 1 ID(s) "
                    "respondieron sin darlo.");
}

TEST_F(CliRtuTest, CyclesWalksThatManyCyclesAndNoMore) {
    const auto r = run_cli(args({"walk", "--ids", "2", "--pause-ms", "0", "--cycles", "3"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    // One initial switch-off, three cycles of eight relays and a zero, and one final switch-off:
    // 29 writes.
    EXPECT_EQ(traffic().size(), 1u + 3 * 9 + 1);
    EXPECT_THAT(r.out, HasSubstr("Ciclo global 3 completado."));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Ciclo global 4")));
}

TEST_F(CliRtuTest, AWalkThatCannotPrepareACardFailsAndStillSwitchesEveryCardOff) {
    // No card answers for ID 2, so its initial switch-off fails and the walk ends before it turns
    // on a relay.
    bus_.remove_card(2);
    const auto r = run_cli(args({"walk", "--ids", "1,2,3", "--pause-ms", "0"}));
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, HasSubstr("] No se pudo preparar la tarjeta 2, ID 2.\n"));
    EXPECT_THAT(r.out, HasSubstr("] No se confirmo apagado final del ID 2: Timeout"));
    const auto t = traffic();
    // Keeps the range of the last three writes below within the list; the same guard stands before
    // the other checks of the last traffic.
    ASSERT_GE(t.size(), 3u);
    // The final pass goes through the three IDs in order, ID 2 included, although nobody answers
    // there.
    EXPECT_THAT(std::vector<Write>(t.end() - 3, t.end()),
                ElementsAre(fc15(1, 0), fc15(2, 0), fc15(3, 0)));
}

TEST_F(CliRtuTest, AMissingPortIsAFailureOfTheWalkNotOfTheCommandLine) {
    const auto r = run_cli({"rtu", "walk", "--port", "/dev/velquor-no-such-port", "--ids", "1"});
    // The options are well formed, so it is not the 2 of a refused command line; the walk started
    // and could not open its port.
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, HasSubstr("] Error del puerto /dev/velquor-no-such-port: "));
}

// What the system says of a port that cannot be used reaches the technician in Spanish.
struct SerialFailureCase {
    // One way for a port to be unusable. `stage` sets it up in an empty folder and returns the
    // path to pass as --port, and `wording` is the Spanish text that must come out.
    std::string name;
    // The port's path inside a fresh folder.
    std::function<std::string(const QDir& folder)> stage;
    std::string wording;
};

// gtest calls this to show the parameter; a case holds a std::function, which has no useful
// printed form.
void PrintTo(const SerialFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class CliSerialFailure : public ::testing::TestWithParam<SerialFailureCase> {};

TEST_P(CliSerialFailure, IsReportedInSpanishAfterThePortsName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string port = GetParam().stage(QDir(folder.path()));
    const auto r = run_cli({"rtu", "set", "--port", port, "--id", "1", "--mask", "6"});
    ASSERT_EQ(r.exit_code, 1) << r;
    ASSERT_FALSE(r.out_lines().empty()) << r;
    // The ending is matched up to the last character, so the port's path must come right before
    // the Spanish wording and nothing from the system may follow it.
    EXPECT_THAT(r.out_lines().back(), ::testing::EndsWith(": " + port + ": " + GetParam().wording))
        << r;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CliSerialFailure,
    ::testing::Values(
        SerialFailureCase{"MissingPort",
                          [](const QDir& folder) {
                              // The path is returned without creating anything there, and the
                              // folder is new, so the port is sure to be missing.
                              return folder.filePath(QStringLiteral("ttyUSB9")).toStdString();
                          },
                          "El puerto no existe"},
        // A plain file stands for any device that is no serial port: it takes no line settings.
        SerialFailureCase{"NotASerialPort",
                          [](const QDir& folder) {
                              // The file is closed when the lambda returns and stays on disk, so
                              // the program finds something it can open.
                              QFile file(folder.filePath(QStringLiteral("ttyFILE")));
                              EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                              return file.fileName().toStdString();
                          },
                          "El dispositivo no acepta los ajustes de puerto serie"}),
    [](const auto& info) { return info.param.name; });

// The parameter is the number of the signal that stops the walk.
class CliRtuStop : public CliRtuTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliRtuStop, ASignalDuringARepeatingWalkStopsItRunsTheFinalSwitchOffAndExits130) {
    CliProcess cli(args({"walk", "--ids", "1,3", "--cycles", "0", "--pause-ms", "100"}));
    // Wait until a relay of the second card is on, then press the stop button.
    ASSERT_TRUE(wait_for_write(fc15(3, 0x04), 20s));
    cli.signal(GetParam());
    const auto r = cli.finish(20s);
    ASSERT_EQ(r.exit_code, 130) << r;
    const auto t = traffic();
    ASSERT_GE(t.size(), 2u);
    // The final pass is the last traffic, every relay is off and the cards confirmed it.
    EXPECT_THAT(std::vector<Write>(t.end() - 2, t.end()), ElementsAre(fc15(1, 0), fc15(3, 0)));
    EXPECT_EQ(bus_.card(1).mask, 0);
    EXPECT_EQ(bus_.card(3).mask, 0);
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("No se confirmo")));
    ASSERT_FALSE(r.out_lines().empty()) << r;
    expect_log_line(r.out_lines().back(),
                    "Fin de la secuencia: detenida por el usuario; apagado "
                    "final confirmado en IDs 1, 3.");
}

// Each case is named after its signal, so a failure says which one the program did not handle.
INSTANTIATE_TEST_SUITE_P(Signals, CliRtuStop, ::testing::ValuesIn(TERMINATING_SIGNALS),
                         [](const auto& info) { return signal_name(info.param); });

// `velquor-cli rtu walk ... --json | head -n 12`: once the reader has gone, writing stops and the
// walk ends as on a stop, with its final switch-off, instead of the program dying on the pipe with
// a relay on.
TEST_F(CliRtuTest, AClosedStandardOutputStopsTheWalkWithTheFinalSwitchOffAndExits141) {
    // The walk has no end of its own with zero cycles, so after the twelfth line the closed pipe
    // is the one thing here that can end it before the deadline.
    const auto r = run_cli_closing_output_after(
        args({"walk", "--ids", "1,3", "--cycles", "0", "--pause-ms", "100", "--json"}), 12);
    ASSERT_EQ(r.lines_read.size(), 12u) << r;
    // Comes before the status, because a death by SIGPIPE would look like 141 in a shell as well
    // and would have left out the final switch-off.
    ASSERT_TRUE(r.exited) << r;
    // 141 is 128 + 13, SIGPIPE's number, returned by the program itself once the cards are off.
    EXPECT_EQ(r.exit_code, 141) << r;
    const auto t = traffic();
    ASSERT_GE(t.size(), 2u);
    EXPECT_THAT(std::vector<Write>(t.end() - 2, t.end()), ElementsAre(fc15(1, 0), fc15(3, 0)));
    EXPECT_EQ(bus_.card(1).mask, 0);
    EXPECT_EQ(bus_.card(3).mask, 0);
}

TEST_F(CliRtuTest, AStopWhoseFinalSwitchOffIsNotConfirmedExitsOneNot130) {
    CliProcess cli(args({"walk", "--ids", "1,3", "--cycles", "0", "--pause-ms", "100"}));
    ASSERT_TRUE(wait_for_write(fc15(3, 0x02), 20s));
    bus_.set_card_faults(1, {.silent = true});
    cli.signal(SIGINT);
    const auto r = cli.finish(20s);
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, HasSubstr("] No se confirmo apagado final del ID 1: "));
    ASSERT_FALSE(r.out_lines().empty()) << r;
    expect_log_line(r.out_lines().back(),
                    "Fin de la secuencia: detenida por el usuario; apagado "
                    "final confirmado en ID 3; sin confirmar en ID 1.");
}

TEST_F(CliRtuTest, BaudWithoutYesSaysWhatItWouldDoAndSendsNothing) {
    const auto r = run_cli(args({"baud", "--from", "9600", "--to", "19200", "--ids", "1,2"}));
    ASSERT_EQ(r.exit_code, 2) << r;
    EXPECT_THAT(r.out, HasSubstr("Se cambiara todo el bus RS485 de 9600 a 19200 baudios."));
    // The command line has no table of cards: the cards it names are those of --ids.
    EXPECT_THAT(r.out, HasSubstr("todas las relevadoras conectadas cambiaran, aunque no esten en "
                                 "--ids."));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("tabla")));
    EXPECT_THAT(r.out, HasSubstr("--yes"));
    QThread::msleep(50);
    EXPECT_TRUE(bus_.received().empty());
}

TEST_F(CliRtuTest, BaudWithYesMovesTheBusAndConfirmsEveryCard) {
    const auto r =
        run_cli(args({"baud", "--from", "9600", "--to", "19200", "--ids", "1,3", "--yes"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    // Code 4 is 19200 baud in the cards' register and code 3 is 9600. Both cards named in --ids
    // must have it.
    EXPECT_EQ(bus_.card(1).baud_code, 4);
    EXPECT_EQ(bus_.card(3).baud_code, 4);
    const auto lines = r.out_lines();
    ASSERT_EQ(lines.size(), 2u) << r;
    expect_log_line(lines[0],
                    "Cambio de baud solicitado: 9600 \u2192 19200; IDs de verificacion: 1, 3.");
    expect_log_line(lines[1], "Confirmado: IDs 1, 3 guardaron y responden a 19200 baudios, 8E1.");
}

TEST_F(CliRtuTest, BaudThatFindsACardAtAnotherRateFailsWithNothingChanged) {
    // Moves card 2 away from the 9600 baud the order starts from, so it cannot answer the check of
    // the cards.
    bus_.set_card_baud_code(2, 2);
    const auto r =
        run_cli(args({"baud", "--from", "9600", "--to", "19200", "--ids", "1,2", "--yes"}));
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, HasSubstr("] Cambio de baud no confirmado: ID 2 no pudo verificarse: "));
    // Card 1 answers at 9600 and could have been changed. That it still holds code 3 shows that
    // one unverified card stops the change for the others too.
    EXPECT_EQ(bus_.card(1).baud_code, 3);
}

// An adapter that restarts when its port opens (a microcontroller bridge) gets the window's two
// seconds to boot before the first request, unless the order is told otherwise.
TEST_F(CliRtuTest, TheFirstRequestWaitsTheOpenWaitAfterThePortOpens) {
    // Two runs: an empty `given` leaves the option out and expects the default of 2000 ms, and
    // "1200" passes that value and expects at least as much.
    for (const auto& [given, at_least] :
         {std::pair{std::string(), 2000}, std::pair{std::string("1200"), 1200}}) {
        std::vector<std::string> order = {"set", "--id", "1", "--mask", "1"};
        if (!given.empty()) {
            order.insert(order.end(), {"--open-wait-ms", given});
        }
        auto command = args(order);
        if (given.empty()) {
            // The order's own default, as a technician runs it.
            command.erase(command.end() - 2, command.end());
        }
        const auto started = std::chrono::steady_clock::now();
        const auto r = run_cli(command);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(r.exit_code, 0) << r;
        // A lower bound alone: the measured time includes starting and ending the program, which
        // varies with the load of the machine.
        EXPECT_GE(took, std::chrono::milliseconds(at_least)) << (given.empty() ? "default" : given);
    }
    EXPECT_EQ(bus_.card(1).mask, 1);
}

TEST_F(CliRtuTest, SetTakesTheMaskInTheHexadecimalFormItIsShownIn) {
    const auto r = run_cli(args({"set", "--id", "3", "--mask", "0x05"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    // 0x05 is 5, K1 and K3 on; read as anything but hexadecimal it would not give this mask.
    EXPECT_EQ(traffic(), std::vector<Write>{fc15(3, 0x05)});
    EXPECT_EQ(bus_.card(3).mask, 0x05);
    ASSERT_EQ(r.out_lines().size(), 1u) << r;
    expect_log_line(r.out_lines()[0], "Control manual ID 3: 0x05.");
}

// Another program (a serial bridge, socat, `stty`, a run killed before it put the old settings
// back) set the line first: raw, 9600, modem lines ignored. On a pseudo-terminal, where parity
// never sticks, that leaves the program nothing to change but parity.
TEST_F(CliRtuTest, ALineAnotherProgramSetFirstOpensAndTakesTheWrite) {
    // stty runs and ends before the program starts, and the settings it made stay on the
    // pseudo-terminal, so the program meets a line that is already raw at 9600.
    QProcess stty;
    stty.start(QStringLiteral("stty"),
               {QStringLiteral("-F"), QString::fromStdString(bus_.port_path()),
                QStringLiteral("9600"), QStringLiteral("clocal"), QStringLiteral("raw")});
    ASSERT_TRUE(stty.waitForFinished(10000));
    // A failed stty would leave the line untouched, and the rest would then pass without testing
    // this case.
    ASSERT_EQ(stty.exitCode(), 0) << stty.readAllStandardError().toStdString();
    const auto r = run_cli(args({"set", "--id", "1", "--mask", "6"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(bus_.card(1).mask, 6);
}

// One RTU order with just enough options to succeed on a free port, since the test runs it once
// more after letting the port go.
struct BusyCase {
    std::string name;
    std::vector<std::string> args;  // after "rtu ORDER --port PTY"
};

std::ostream& operator<<(std::ostream& out, const BusyCase& c) {
    return out << c.name;
}

class CliRtuBusyPort : public CliRtuTest, public ::testing::WithParamInterface<BusyCase> {};

// A port another program holds (here: this test, through the program's own port code) ends every
// RTU order with exit status 3, told apart from a card that did not confirm, and nothing is sent.
TEST_P(CliRtuBusyPort, ExitsThreeAndSendsNothing) {
    // Holds the port through both runs below. It has to live in a variable, and it is closed by
    // hand further down, before the last run.
    auto holder = rtu::open_serial_port(bus_.port_path(), 9600);
    const auto text = run_cli(args(GetParam().args));
    ASSERT_EQ(text.exit_code, 3) << text;
    // The message must name the port, so that the reader knows which one to free.
    EXPECT_THAT(text.out, HasSubstr(bus_.port_path())) << text;

    auto json_args = args(GetParam().args);
    json_args.push_back("--json");
    const auto json = run_cli(json_args);
    ASSERT_EQ(json.exit_code, 3) << json;
    const auto lines = json.json_lines();
    ASSERT_FALSE(lines.empty()) << json;
    // Just the last object is compared, since orders differ in what they report before it. The
    // comparison is exact because json_lines() has taken the time out.
    EXPECT_EQ(lines.back(), (QJsonObject{{"event", "result"}, {"exit", 3}}));
    // Has to come before the port is released, as the last run does send requests.
    EXPECT_TRUE(bus_.received().empty()) << "something was sent";

    holder->close();
    // The same order now succeeds, which shows that the held port caused the status 3 and not the
    // options.
    const auto later = run_cli(args(GetParam().args));
    EXPECT_EQ(later.exit_code, 0) << later;
}

// Card 1 is on the bus at 9600 baud, so each order can complete once the port is free. The baud
// order goes from 9600 to 9600, which keeps the card at the rate it had.
INSTANTIATE_TEST_SUITE_P(
    Orders, CliRtuBusyPort,
    ::testing::Values(
        BusyCase{"set", {"set", "--id", "1", "--mask", "1"}},
        BusyCase{"walk", {"walk", "--ids", "1", "--pause-ms", "0"}},
        BusyCase{"baud", {"baud", "--from", "9600", "--to", "9600", "--ids", "1", "--yes"}},
        BusyCase{"scan", {"scan", "--ids", "1", "--bauds", "9600", "--margin-ms", "150"}}),
    [](const auto& info) { return info.param.name; });

// A walk or a scan whose port cannot be opened says so once, naming the port once: "Error del
// puerto P: El puerto no existe", not "Error del puerto P: P: ...".
struct PortFailureCase {
    std::string name;
    std::vector<std::string> args;  // after "rtu ORDER --port PORT"
    bool busy;                      // held by another program, else missing
};

std::ostream& operator<<(std::ostream& out, const PortFailureCase& c) {
    return out << c.name;
}

class CliRtuPortFailure : public CliRtuTest,
                          public ::testing::WithParamInterface<PortFailureCase> {};

TEST_P(CliRtuPortFailure, NamesThePortOnce) {
    const auto& c = GetParam();
    std::unique_ptr<rtu::SerialPort> holder;
    std::string port = "/dev/velquor-no-such-port";
    if (c.busy) {
        port = bus_.port_path();
        holder = rtu::open_serial_port(port, 9600);
    }
    std::vector<std::string> command = {"rtu", c.args.front(),   "--port",
                                        port,  "--open-wait-ms", "0"};
    command.insert(command.end(), c.args.begin() + 1, c.args.end());
    const auto r = run_cli(command);
    EXPECT_EQ(r.exit_code, c.busy ? 3 : 1) << r;
    const std::string prefix = "Error del puerto " + port + ": ";
    const auto lines = r.out_lines();
    const auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("Error del puerto ") != std::string::npos;
    });
    ASSERT_NE(line, lines.end()) << r;
    if (c.busy) {
        // Qt's port cannot tell a held port from a refused one and says "permission denied"; the
        // program's own ports say busy. Either way the port is named once, in the prefix.
        const std::string entry = line->substr(11);
        ASSERT_EQ(entry.rfind(prefix, 0), 0u) << entry;
        EXPECT_EQ(entry.find(port, prefix.size()), std::string::npos) << entry;
        EXPECT_GT(entry.size(), prefix.size()) << entry;
    } else {
        expect_log_line(*line, prefix + system_failure_text(SystemFailure::port_not_found));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, CliRtuPortFailure,
    ::testing::Values(
        PortFailureCase{"walk_missing", {"walk", "--ids", "1", "--pause-ms", "0"}, false},
        PortFailureCase{"walk_busy", {"walk", "--ids", "1", "--pause-ms", "0"}, true},
        PortFailureCase{"scan_missing", {"scan", "--ids", "1", "--bauds", "9600"}, false},
        PortFailureCase{"scan_busy", {"scan", "--ids", "1", "--bauds", "9600"}, true}),
    [](const auto& info) { return info.param.name; });

// A command line that must be refused before the port is used. `title` and `text` are given apart
// because the JSON form has a field for each, while the plain form joins them with a colon.
struct RefusalCase {
    std::string name;
    std::vector<std::string> args;  // after "rtu ORDER --port PTY"
    std::string title;
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

class CliRtuRefusal : public CliRtuTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliRtuRefusal, ExitsTwoWithTheWindowsDialogTextAndSendsNothing) {
    const auto& c = GetParam();
    // In plain form the refusal goes to standard error alone, so a script that reads standard
    // output gets nothing.
    const auto text = run_cli(args(c.args));
    ASSERT_EQ(text.exit_code, 2) << text;
    EXPECT_TRUE(text.out.empty()) << text;
    EXPECT_EQ(text.err, c.title + ": " + c.text + "\n");

    // With --json the same refusal moves to standard output, where the reader of the stream finds
    // it as one event followed by the result.
    auto json_args = args(c.args);
    json_args.push_back("--json");
    const auto json = run_cli(json_args);
    ASSERT_EQ(json.exit_code, 2) << json;
    const auto lines = json.json_lines();
    // Exactly two objects: no event of a started order may come before or between them.
    ASSERT_EQ(lines.size(), 2u) << json;
    EXPECT_EQ(lines[0], (QJsonObject{{"event", "validation_error"},
                                     {"title", QString::fromStdString(c.title)},
                                     {"text", QString::fromStdString(c.text)}}));
    EXPECT_EQ(lines[1], (QJsonObject{{"event", "result"}, {"exit", 2}}));
    EXPECT_TRUE(bus_.received().empty()) << "something was sent";
}

const std::string kHuge = "4294967297";  // 2^32 + 1: wraps onto 1 if narrowed first
// The window chooses from a list; the command line names it after a rate it refuses.
const std::string kRates = " Use 1200, 2400, 4800, 9600, 19200, 38400, 57600 o 115200.";

INSTANTIATE_TEST_SUITE_P(
    Values, CliRtuRefusal,
    ::testing::Values(
        RefusalCase{"id_out_of_range",
                    {"set", "--id", "32", "--mask", "1"},
                    "ID Modbus",
                    "El ID debe estar entre 1 y 31."},
        RefusalCase{"id_wraps",
                    {"set", "--id", kHuge, "--mask", "1"},
                    "ID Modbus",
                    "El ID debe estar entre 1 y 31."},
        RefusalCase{"id_not_number",
                    {"set", "--id", "uno", "--mask", "1"},
                    "ID Modbus",
                    "El ID no es valido."},
        RefusalCase{"mask_256",
                    {"set", "--id", "1", "--mask", "256"},
                    "Mascara",
                    "La mascara debe estar entre 0 y 255 (0x00 a 0xFF)."},
        RefusalCase{"mask_wraps",
                    {"set", "--id", "1", "--mask", "18446744073709551617"},
                    "Mascara",
                    "La mascara debe estar entre 0 y 255 (0x00 a 0xFF)."},
        RefusalCase{"mask_hex_too_big",
                    {"set", "--id", "1", "--mask", "0x100"},
                    "Mascara",
                    "La mascara debe estar entre 0 y 255 (0x00 a 0xFF)."},
        RefusalCase{"mask_hex_without_digits",
                    {"set", "--id", "1", "--mask", "0x"},
                    "Mascara",
                    "La mascara debe ser un numero entero, en decimal (5) o en "
                    "hexadecimal con 0x (0x05)."},
        RefusalCase{"baud_unsupported",
                    {"set", "--baud", "14400", "--id", "1", "--mask", "1"},
                    "Baud RS485",
                    "El baud rate seleccionado no es valido." + kRates},
        RefusalCase{"baud_one_off",
                    {"walk", "--baud", "9601", "--ids", "1"},
                    "Baud RS485",
                    "El baud rate seleccionado no es valido." + kRates},
        RefusalCase{"baud_not_a_number",
                    {"walk", "--baud", "rapido", "--ids", "1"},
                    "Baud RS485",
                    "Seleccione un baud rate valido." + kRates},
        RefusalCase{"current_baud",
                    {"baud", "--from", "9601", "--to", "19200", "--ids", "1"},
                    "Baud RS485",
                    "El baud rate seleccionado no es valido." + kRates},
        RefusalCase{"pause_too_long",
                    {"walk", "--ids", "1", "--pause-ms", "60001"},
                    "Pausa",
                    "La pausa debe estar entre 0 y 60000 ms."},
        RefusalCase{"pause_fraction",
                    {"walk", "--ids", "1", "--pause-ms", "0.5"},
                    "Pausa",
                    "La pausa debe ser un numero entero."},
        RefusalCase{"duplicate_ids",
                    {"walk", "--ids", "1,2,1"},
                    "ID duplicado",
                    "El ID 1 esta repetido en --ids."},
        RefusalCase{"third_id_bad",
                    {"walk", "--ids", "1,2,"},
                    "ID Modbus",
                    "El ID en la posicion 3 de --ids no es valido."},
        RefusalCase{"second_id_out_of_range",
                    {"walk", "--ids", "1,32"},
                    "ID Modbus",
                    "El ID en la posicion 2 de --ids debe estar entre 1 y 31."},
        RefusalCase{
            "no_ids", {"walk", "--ids", ""}, "Secuencia", "Indique al menos un ID en --ids."},
        RefusalCase{"negative_cycles",
                    {"walk", "--ids", "1", "--cycles", "-1"},
                    "Ciclos",
                    "Los ciclos deben ser 0 (hasta detener) o mas."},
        RefusalCase{"target_baud",
                    {"baud", "--from", "9600", "--to", "14400", "--ids", "1"},
                    "Nuevo baud",
                    "El baud rate seleccionado no es valido." + kRates},
        RefusalCase{"open_wait_too_long",
                    {"set", "--id", "1", "--mask", "1", "--open-wait-ms", "10001"},
                    "Espera al abrir",
                    "La espera debe estar entre 0 y 10000 ms."},
        RefusalCase{"open_wait_negative",
                    {"walk", "--ids", "1", "--open-wait-ms", "-1"},
                    "Espera al abrir",
                    "La espera debe estar entre 0 y 10000 ms."},
        RefusalCase{
            "open_wait_not_a_number",
            {"baud", "--from", "9600", "--to", "19200", "--ids", "1", "--open-wait-ms", "2s"},
            "Espera al abrir",
            "La espera debe ser un numero entero."},
        RefusalCase{"baud_no_ids",
                    {"baud", "--from", "9600", "--to", "19200", "--ids", " "},
                    "Cambiar baud",
                    "Indique en --ids al menos un ID a verificar."}),
    [](const auto& info) { return info.param.name; });

TEST_F(CliRtuTest, TheJsonStreamHasOneObjectPerEventThenTheResult) {
    const auto r = run_cli(args({"walk", "--json", "--ids", "1", "--pause-ms", "0"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.json_lines();
    ASSERT_GE(lines.size(), 10u) << r;
    EXPECT_EQ(lines.back(), (QJsonObject{{"event", "result"}, {"exit", 0}}));
    // The result is the last line and the end of the sequence the one before it, so a reader can
    // stop at "result" without missing an event.
    EXPECT_EQ(lines[lines.size() - 2],
              (QJsonObject{{"event", "sequence_finished"}, {"value", false}}));
    std::vector<QJsonObject> relays;
    for (const auto& line : lines) {
        // Picks out the relay events, since status, mask and cycle events lie between them in the
        // stream.
        if (line["event"] == "relay") {
            relays.push_back(line);
        }
    }
    ASSERT_EQ(relays.size(), 8u);
    // The third event is K3. `bit` and `card_index` count from 0 and `step` from 1, so bit 2 is
    // step 3 of 8, one card with eight relays.
    EXPECT_EQ(relays[2], (QJsonObject{{"event", "relay"},
                                      {"card_index", 0},
                                      {"slave_id", 1},
                                      {"bit", 2},
                                      {"step", 3},
                                      {"total", 8}}));
    EXPECT_THAT(lines,
                Contains(QJsonObject{{"event", "status"}, {"value", "Secuencia en ejecucion"}}));
    EXPECT_THAT(lines, Contains(QJsonObject{{"event", "cycles"}, {"value", 1}}));
    // Mask 4 is 1 << 2, the same K3 as it stands in the card's mask.
    EXPECT_THAT(lines, Contains(QJsonObject{{"event", "mask"}, {"card_index", 0}, {"mask", 4}}));
}

// Every JSON line says when it was written, to the millisecond, in the order written.
TEST_F(CliRtuTest, EveryJsonLineCarriesTheMomentItWasWritten) {
    // The clock is read on both sides of the run, so each stamp can be held between two moments
    // measured by the test itself.
    const QDateTime before = QDateTime::currentDateTime();
    const auto r = run_cli(args({"walk", "--json", "--ids", "1", "--pause-ms", "20"}));
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.stamped_json_lines();
    ASSERT_GE(lines.size(), 10u) << r;
    // Called for its checks; the returned objects are not needed, as the loop below works on the
    // ones that kept their time.
    r.json_lines();  // checks the form of every line's time
    // One millisecond of slack here and at the upper limit, because the stamps carry no finer part
    // than that.
    QDateTime previous = before.addMSecs(-1);
    for (const auto& line : lines) {
        const QDateTime moment = QDateTime::fromString(line["time"].toString(), Qt::ISODateWithMs);
        ASSERT_TRUE(moment.isValid()) << line["time"].toString().toStdString() << "\n" << r;
        // Equal moments are allowed, as two lines can fall in the same millisecond; a step back is
        // not.
        EXPECT_GE(moment, previous) << line["time"].toString().toStdString() << "\n" << r;
        EXPECT_LE(moment, after.addMSecs(1))
            << line["time"].toString().toStdString() << " after "
            << after.toString(Qt::ISODateWithMs).toStdString() << "\n"
            << r;
        previous = moment;
    }
    // Eight relays with a pause of 20 ms each lie between the first line and the last, so stamps
    // taken line by line span at least that. The first lines can be written a few milliseconds
    // after their events on a loaded machine (seen: 5 ms), which shortens the span by as much; half
    // the pauses still tells stamps taken as each line is written from stamps taken all at once.
    const QDateTime first =
        QDateTime::fromString(lines.front()["time"].toString(), Qt::ISODateWithMs);
    // `previous` holds the last line's moment after the loop. The eight pauses make 160 ms, and
    // half of that, 80 ms, is asked for.
    EXPECT_GE(first.msecsTo(previous), 8 * 20 / 2) << r;
}

// The command line has no card rows, so a manual write names its card by its ID alone.
TEST_F(CliRtuTest, TheJsonStreamOfASetNamesTheCardByItsIdAlone) {
    const auto r = run_cli(args({"set", "--id", "3", "--mask", "0x05", "--json"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.json_lines();
    ASSERT_GE(lines.size(), 3u) << r;
    EXPECT_EQ(lines[lines.size() - 3],
              (QJsonObject{{"event", "manual_success"}, {"slave_id", 3}, {"mask", 5}}));
    EXPECT_EQ(lines[lines.size() - 2], (QJsonObject{{"event", "manual_finished"}}));
    EXPECT_EQ(lines.back(), (QJsonObject{{"event", "result"}, {"exit", 0}}));
}

TEST_F(CliRtuTest, TheJsonStreamOfAFailedSetEndsWithExitOne) {
    // The card answers, but with a Modbus exception, so the order fails at once with the code in
    // its text and not by timeout.
    bus_.set_card_faults(1, {.exception_code = 0x04});
    const auto r = run_cli(args({"set", "--id", "1", "--mask", "3", "--json"}));
    ASSERT_EQ(r.exit_code, 1) << r;
    const auto lines = r.json_lines();
    ASSERT_GE(lines.size(), 3u) << r;
    // Counted from the end, because other events may come before these three: the error, the end
    // of the order and the result.
    EXPECT_EQ(lines[lines.size() - 3],
              (QJsonObject{{"event", "manual_error"}, {"value", "ID 1: Excepcion Modbus 0x04"}}));
    EXPECT_EQ(lines[lines.size() - 2], (QJsonObject{{"event", "manual_finished"}}));
    EXPECT_EQ(lines.back(), (QJsonObject{{"event", "result"}, {"exit", 1}}));
}

}  // namespace
}  // namespace velquor::testing
