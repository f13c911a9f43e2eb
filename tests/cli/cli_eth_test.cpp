// velquor-cli's Ethernet orders as a process against simulated relay and input cards on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>

#include "../net/loopback_support.h"
#include "cli_process.h"
#include "net/text_client.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace velquor::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// The function codes of the Modbus requests a card received.
std::vector<int> functions(const sim::ModbusTcpCard& card) {
    // Keeps one entry for each request, in the order the card recorded them, so tests can compare
    // the whole exchange and notice an extra, missing or misplaced request.
    std::vector<int> out;
    for (const auto& adu : card.requests()) {
        // The Modbus TCP header fills bytes 0 to 6, so the function code is byte 7. A request of
        // seven bytes or fewer gives -1: it still takes its place in the list, matches no real
        // code, and nothing is read past its end.
        out.push_back(adu.size() > 7 ? adu[7] : -1);
    }
    return out;
}

// Builds an "eth" command line aimed at the simulated card. Two positions matter to callers: the
// order is the second word, so a test can insert an option between "eth" and the order, and the
// value of --timeout-ms is last when `more` is empty, so a test can overwrite it there.
std::vector<std::string> eth(const std::string& order, const std::string& protocol,
                             const sim::LoopbackCardServer& card, std::vector<std::string> more) {
    std::vector<std::string> args = {
        "eth",          order,       "--protocol", protocol,
        "--host",       card.host(), "--port",     std::to_string(card.port()),
        "--timeout-ms", "500"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Unlike eth(), this sets neither --protocol nor --timeout-ms. The "read" tests pass the protocol
// in `more`, while the "send" tests pass none, and the time-out is the program's default unless
// the test gives one.
std::vector<std::string> inputs(const std::string& order, const sim::LoopbackCardServer& card,
                                std::vector<std::string> more) {
    std::vector<std::string> args = {"inputs",    order,    "--host",
                                     card.host(), "--port", std::to_string(card.port())};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The text of a log line "[HH:MM:SS] text", checking the stamp.
std::string entry_text(const std::string& line) {
    // The check is an EXPECT because GoogleTest's fatal ASSERT macros need a function returning
    // void. A line without a stamp fails the test, yet the caller still gets a string to compare.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    EXPECT_TRUE(stamp.match(QString::fromStdString(line)).hasMatch()) << line;
    // The stamp is 11 characters long: two brackets, eight for the time and one space. "[12:34:56]
    // Ciclo 1" gives "Ciclo 1". A line of 11 characters or fewer comes back whole, which keeps
    // substr within range.
    return line.size() > 11 ? line.substr(11) : line;
}

// Takes the event name of each JSON line, one for one, so an index here is the same index in
// `lines`. An object without "event" gives an empty string instead of being dropped.
std::vector<std::string> kinds(const std::vector<QJsonObject>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        out.push_back(line["event"].toString().toStdString());
    }
    return out;
}

// The coils start at a value other than zero, so that the reported mask must have been read from
// the card and an unwanted switch-off would show in the last check.
TEST(CliEth, StatusReadsWithoutWritingOverModbus) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    card.set_coils(0x05);
    const auto r = run_cli(eth("status", "modbus", card, {}));
    ASSERT_EQ(r.exit_code, 0) << r;
    ASSERT_EQ(r.out_lines().size(), 2u) << r;
    EXPECT_EQ(entry_text(r.out_lines()[0]), "Estado leido; lectura confirmada 0x05.");
    // The card's health, as the tab shows it beside "Salidas:" and --json gives it.
    EXPECT_EQ(entry_text(r.out_lines()[1]),
              "Salidas: Modbus TCP \u00B7 Unit ID 1 \u00B7 puerto reportado 502 \u00B7 IO=OK");
    // The first two requests are the same health check pair that opens a walk (FC03, then FC01),
    // and the third reads the coils for the answer. The match is exact, so a write such as 0x0F
    // anywhere would fail it.
    EXPECT_THAT(functions(card), ElementsAre(0x03, 0x01, 0x01));
    EXPECT_EQ(card.coils(), 0x05);
}

// The text counterpart of the Modbus status test. Both of the order's reads are the same STATUS
// command here, and the exact list at the end leaves no room for a MASK.
TEST(CliEth, StatusReadsWithoutWritingOverTextOnItsOwnPort) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    card.set_mask(3);
    const auto r = run_cli(eth("status", "text", card, {}));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(entry_text(r.out_lines().at(0)), "Estado leido; lectura confirmada 0x03.");
    // Only the start is compared, because the uptime that follows depends on how long the card has
    // been running.
    EXPECT_THAT(entry_text(r.out_lines().at(1)),
                StartsWith("Salidas: OK FW=2.7.4 MASK=3 IO=OK UPTIME="));
    EXPECT_THAT(card.commands(), ElementsAre("STATUS", "STATUS"));
}

// Mask 129 is 0x81, the first and the last relay, so a mask cut to seven bits or with its bit
// order shifted would not read back the same.
TEST(CliEth, SetWritesTheMaskAndReadsItBackOnBothProtocols) {
    sim::ModbusTcpCard modbus(sim::ModbusCardKind::relay);
    const auto m = run_cli(eth("set", "modbus", modbus, {"--mask", "129"}));
    ASSERT_EQ(m.exit_code, 0) << m;
    EXPECT_EQ(modbus.coils(), 129);
    // The first three requests are those of a plain status. Then come the write (FC15) and the
    // read-back (FC01) on which the words "lectura confirmada" rest.
    EXPECT_THAT(functions(modbus), ElementsAre(0x03, 0x01, 0x01, 0x0F, 0x01));
    ASSERT_EQ(m.out_lines().size(), 2u) << m;
    EXPECT_EQ(entry_text(m.out_lines()[0]), "Mascara 0x81 aplicada; lectura confirmada 0x81.");

    // A digit string of any length is judged by its true value.
    sim::TextTcpCard text(sim::TextCardKind::relay);
    const auto t = run_cli(eth("set", "text", text, {"--mask", "0000000000000000000000006"}));
    ASSERT_EQ(t.exit_code, 0) << t;
    EXPECT_EQ(text.mask(), 6);
    // The card receives "MASK 6", without the leading zeros: the option is turned into a number
    // and written out again, not passed on as typed.
    EXPECT_THAT(text.commands(), ElementsAre("STATUS", "STATUS", "MASK 6", "STATUS"));
}

TEST(CliEth, TheHealthLineAfterASetShowsTheMaskTheReadBackConfirmed) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    const auto r = run_cli(eth("set", "text", card, {"--mask", "4"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    ASSERT_FALSE(r.out_lines().empty()) << r;
    // The status read before the write said MASK=0; the card now holds 4.
    EXPECT_THAT(entry_text(r.out_lines().back()), StartsWith("Salidas: OK FW="));
    // The pattern runs on to IO=OK so that the number has to end after the 4; a mask such as 40
    // would not match.
    EXPECT_THAT(entry_text(r.out_lines().back()), HasSubstr(" MASK=4 IO=OK")) << r;
}

TEST(CliEth, ASetThatTheReadBackDoesNotConfirmExitsOne) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    // Only STATUS gets the fixed reply. The MASK command still acts on the card, which is how the
    // card can hold 16 while the read-back keeps saying 0.
    card.set_faults({.reply_line = "OK FW=2.7.4 MASK=0 IO=OK UPTIME=1",
                     .when = [](std::string_view c) { return c == "STATUS"; }});
    const auto r = run_cli(eth("set", "text", card, {"--mask", "16"}));
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(entry_text(r.out_lines().back()), "Error TCP de texto: Mascara leida 0, esperada 16");
    EXPECT_EQ(card.mask(), 16);  // written, but the card did not confirm it
}

TEST(CliEth, ACardThatRefusesTheWriteExitsOneWithTheWorkersText) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    // The condition lets STATUS through, so the reads before the write succeed and the failure
    // comes from the write itself. The card's refusal reaches the user as "ERR BUSY" behind the
    // worker's prefix.
    card.set_faults(
        {.refusal = "BUSY", .when = [](std::string_view c) { return c.starts_with("MASK"); }});
    const auto r = run_cli(eth("set", "text", card, {"--mask", "1"}));
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(entry_text(r.out_lines().back()), "Error TCP de texto: Tarjeta: ERR BUSY");
}

TEST(CliEth, AWalkOfOneCycleConfirmsEveryRelayAndEndsSwitchedOff) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    // Every relay starts on, so the zero found afterwards comes from the walk's own writes and not
    // from the state of a fresh card.
    card.set_coils(0xFF);
    const auto r = run_cli(eth("walk", "modbus", card, {"--pause-ms", "0"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(card.coils(), 0);
    const auto lines = r.out_lines();
    ASSERT_EQ(lines.size(), 4u) << r;
    EXPECT_EQ(entry_text(lines[0]),
              "Secuencia iniciada en 127.0.0.1:" + std::to_string(card.port()) +
                  "; Modbus TCP / Ethernet; pausa 0 ms.");
    EXPECT_EQ(entry_text(lines[1]),
              "Salidas: Modbus TCP \u00B7 Unit ID 1 \u00B7 puerto reportado 502 \u00B7 IO=OK");
    EXPECT_EQ(entry_text(lines[2]), "Ciclo 1 completado.");
    EXPECT_EQ(entry_text(lines[3]), "Fin de la secuencia: completada; apagado final confirmado.");
    // Health check, initial switch-off, K1..K8, cycle-end and final switch-off, each read back.
    std::vector<int> expected = {0x03, 0x01};
    // Eleven writes are 1 initial switch-off, 8 relays, 1 cycle end and 1 final switch-off. Each
    // adds a write and its read-back, so with the two health requests the list holds 2 + 22 = 24
    // codes.
    for (int write = 0; write < 11; ++write) {
        expected.push_back(0x0F);
        expected.push_back(0x01);
    }
    EXPECT_EQ(functions(card), expected);
}

// Compares the complete list of writes, so a third cycle, a skipped relay or a missing switch-off
// between cycles would each change the result.
TEST(CliEth, CyclesWalksExactlyThatManyCyclesOverText) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    const auto r = run_cli(eth("walk", "text", card, {"--pause-ms", "0", "--cycles", "2"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_THAT(r.out, HasSubstr("] Ciclo 2 completado.\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("Ciclo 3")));
    std::vector<std::string> writes;
    for (const auto& c : card.commands()) {
        // Leaves out the STATUS commands of the health check and of the read-backs; what remains
        // is the sequence of masks the walk applied.
        if (c.starts_with("MASK ")) {
            writes.push_back(c);
        }
    }
    std::vector<std::string> expected = {"MASK 0"};
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int bit = 0; bit < 8; ++bit) {
            // One relay at a time: bit 0 gives "MASK 1", bit 2 gives "MASK 4" and bit 7 gives
            // "MASK 128".
            expected.push_back("MASK " + std::to_string(1 << bit));
        }
        // Each cycle ends with its own switch-off. After the last cycle the final one follows
        // directly, so the list closes with two "MASK 0" in a row: 1 + 2 x 9 + 1 = 20 writes.
        expected.push_back("MASK 0");
    }
    expected.push_back("MASK 0");  // the final switch-off
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(card.mask(), 0);
}

// The option drops the final switch-off, not the one that ends each cycle. A walk that completes
// its cycle therefore still leaves the relays off; the difference shows in the commands sent and
// not in the card's mask.
TEST(CliEth, KeepOnStopLeavesOutTheFinalSwitchOff) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    const auto r = run_cli(eth("walk", "text", card, {"--pause-ms", "0", "--keep-on-stop"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto commands = card.commands();
    // The initial and the cycle-end switch-off, and no final one.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "MASK 0"), 2) << r;
    ASSERT_GE(commands.size(), 4u);
    // The last four commands must be MASK 128, STATUS, MASK 0, STATUS. One more switch-off with
    // its read-back would move MASK 128 two places further from the end.
    EXPECT_EQ(commands[commands.size() - 4], "MASK 128");
}

TEST(CliEth, ASignalDuringAWalkKeptOnLeavesTheRelayOnAndExits130) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    // --cycles 0 repeats until stopped, so the walk cannot end by itself before the signal. The
    // 100 ms pause holds each relay long enough for the 5 ms polling below to see it.
    CliProcess cli(
        eth("walk", "text", card, {"--cycles", "0", "--pause-ms", "100", "--keep-on-stop"}));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits for the third relay of the first cycle. By then the initial switch-off has been sent
    // and the cycle-end one has not, which the count of "MASK 0" below relies on.
    while (card.mask() != 0x04 && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(5);
    }
    // The loop also ends at its deadline, so the mask is checked again before the signal is sent.
    ASSERT_EQ(card.mask(), 0x04);
    cli.signal(SIGINT);
    const auto r = cli.finish(20s);
    ASSERT_EQ(r.exit_code, 130) << r;
    const auto commands = card.commands();
    // The single "MASK 0" is the one that opens the walk. Neither a cycle end nor a final
    // switch-off may follow the signal.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "MASK 0"), 1) << r;
    // Asks for some relay on and not for 0x04 exactly, since the walk may step to the next relay
    // before it acts on the signal.
    EXPECT_NE(card.mask(), 0);
}

// A relay card of either protocol, as a walk's end must leave it: its relays, and whether the last
// requests it received were a switch-off and its read-back.
class AnyRelayCard {
  public:
    // Creates one card and leaves the other pointer null. "modbus" selects the Modbus card and any
    // other string the text card, so a misspelt protocol would go unnoticed here.
    explicit AnyRelayCard(const std::string& protocol) {
        if (protocol == "modbus") {
            modbus_ = std::make_unique<sim::ModbusTcpCard>(sim::ModbusCardKind::relay);
        } else {
            text_ = std::make_unique<sim::TextTcpCard>(sim::TextCardKind::relay);
        }
    }

    const sim::LoopbackCardServer& server() const {
        // The cast gives both branches the common base type, without which the conditional has no
        // single type. The result refers to the card itself and is valid as long as this object
        // lives.
        return modbus_ ? static_cast<const sim::LoopbackCardServer&>(*modbus_) : *text_;
    }

    // Both kinds of card report their relays as one mask with bit 0 for the first relay, which
    // lets the tests compare either with the same numbers.
    int relays() const { return modbus_ ? modbus_->coils() : text_->mask(); }

    // Polls every 5 ms for up to 20 s and returns false if the mask was not seen. It samples, so a
    // mask must last clearly longer than one poll; callers run the walk with a 100 ms pause for
    // that.
    bool wait_for_relays(int mask) const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (relays() != mask && std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(5);
        }
        return relays() == mask;
    }

    bool ends_with_a_confirmed_switch_off() const {
        if (modbus_) {
            // The requests are copied here and read again inside functions(), so both lists agree
            // only when no more requests arrive. Call this after the program has ended. The size
            // checks come first in the condition because the indexing after them depends on them.
            const auto requests = modbus_->requests();
            const auto f = functions(*modbus_);
            // FC15 of the eight coils (the mask in its last byte), then FC01 reading them back.
            return f.size() >= 2 && f[f.size() - 2] == 0x0F && f.back() == 0x01 &&
                   requests[requests.size() - 2].size() == 14 &&
                   requests[requests.size() - 2][13] == 0;
        }
        const auto commands = text_->commands();
        // The text form of the same rule: the last two commands are the switch-off and the STATUS
        // that reads it back. With fewer than two commands the answer is false, and nothing is
        // indexed.
        return commands.size() >= 2 && commands[commands.size() - 2] == "MASK 0" &&
               commands.back() == "STATUS";
    }

  private:
    // Exactly one of the two pointers is set, from construction on. The methods test modbus_ alone
    // and use text_ without a check when it is null, so a change that leaves both empty would
    // crash them.
    std::unique_ptr<sim::ModbusTcpCard> modbus_;
    std::unique_ptr<sim::TextTcpCard> text_;
};

// The parameter is a pair: the protocol name as the command line takes it, and the number of the
// signal to send.
class CliEthStop : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

// Every signal that would end the program acts as the stop button: the relay that is on goes off
// in the final switch-off, and the program ends with the stop's own status.
TEST_P(CliEthStop, ASignalDuringARepeatingWalkRunsTheFinalSwitchOffAndExits130) {
    const auto& [protocol, number] = GetParam();
    AnyRelayCard card(protocol);
    CliProcess cli(eth("walk", protocol, card.server(), {"--cycles", "0", "--pause-ms", "100"}));
    // The signal must come while a relay is on, otherwise the zero found afterwards would prove
    // nothing about the final switch-off.
    ASSERT_TRUE(card.wait_for_relays(0x04));
    cli.signal(number);
    const auto r = cli.finish(20s);
    // 130 is 128 + 2, the status a shell shows for SIGINT. The same value is expected for each
    // signal in the list, whatever its own number is.
    ASSERT_EQ(r.exit_code, 130) << r;
    EXPECT_EQ(card.relays(), 0);
    // A mask of zero could also be left by a cycle end. The last two requests show that the
    // switch-off was also read back before the program ended.
    EXPECT_TRUE(card.ends_with_a_confirmed_switch_off());
    EXPECT_THAT(r.out, Not(HasSubstr("No se pudo confirmar")));
}

// Runs each protocol with each terminating signal. The generated name joins the two, because
// GoogleTest needs names that are unique within the suite and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EverySignal, CliEthStop,
                         ::testing::Combine(::testing::Values("modbus", "text"),
                                            ::testing::ValuesIn(TERMINATING_SIGNALS)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" +
                                    signal_name(std::get<1>(info.param));
                         });

// The parameter is the protocol name alone; the way the output is closed is the same for both.
class CliEthClosedOutput : public ::testing::TestWithParam<std::string> {};

// `velquor-cli eth walk ... --json | head -n 8`: once the reader has gone, writing stops and the
// walk ends as on a stop, with its final switch-off, instead of the program dying on the pipe.
TEST_P(CliEthClosedOutput, StopsTheWalkWithTheFinalSwitchOffAndExits141) {
    AnyRelayCard card(GetParam());
    const auto r = run_cli_closing_output_after(
        eth("walk", GetParam(), card.server(), {"--cycles", "0", "--pause-ms", "100", "--json"}),
        8);
    ASSERT_EQ(r.lines_read.size(), 8u) << r;
    // 141 is 128 + 13, which a shell also shows for a process killed by SIGPIPE. Checking first
    // that the program exited tells a deliberate status from such a death.
    ASSERT_TRUE(r.exited) << r;
    EXPECT_EQ(r.exit_code, 141) << r;
    EXPECT_EQ(card.relays(), 0);
    // The relays have to be switched off and read back although there is no longer anyone to read
    // the output, so losing the reader must not cut the walk's last steps short.
    EXPECT_TRUE(card.ends_with_a_confirmed_switch_off());
}

// The protocol names are already valid test names, so the generator returns them unchanged.
INSTANTIATE_TEST_SUITE_P(BothProtocols, CliEthClosedOutput, ::testing::Values("modbus", "text"),
                         [](const auto& info) { return info.param; });

TEST(CliEth, AnUnconfirmedFinalSwitchOffAfterASignalExitsOneNot130) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    CliProcess cli(eth("walk", "text", card, {"--cycles", "0", "--pause-ms", "100"}));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waiting for the second relay puts the test past the initial switch-off. Had the refusal been
    // set from the start, that first "MASK 0" would have failed and the walk would not have got as
    // far as the signal.
    while (card.mask() != 0x02 && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(5);
    }
    ASSERT_EQ(card.mask(), 0x02);
    // From now on the card refuses every switch-off.
    card.set_faults({.refusal = "BUSY", .when = [](std::string_view c) { return c == "MASK 0"; }});
    cli.signal(SIGINT);
    const auto r = cli.finish(20s);
    // The failure outranks the stop: a script must be able to tell that a relay may still be on,
    // and 130 would report an ordinary stop.
    ASSERT_EQ(r.exit_code, 1) << r;
    const auto lines = r.out_lines();
    ASSERT_GE(lines.size(), 2u) << r;
    EXPECT_EQ(entry_text(lines[lines.size() - 2]),
              "No se pudo confirmar el apagado final. Revise la tarjeta.");
    // The Ethernet walk counts an unconfirmed final switch-off as its failure.
    EXPECT_EQ(entry_text(lines.back()),
              "Fin de la secuencia: terminada con una falla; apagado final sin confirmar.");
    // A refused command changes nothing on the card, so the relay that was on when the signal came
    // is still on, as the message to check the card warns.
    EXPECT_EQ(card.mask(), 0x02);
}

TEST(CliEth, SendShowsTheCommandAndTheReplyAsTheLogDoes) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    const auto r = run_cli({"eth", "send", "--host", card.host(), "--port",
                            std::to_string(card.port()), "RELAY 3 ON"});
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.out_lines();
    ASSERT_EQ(lines.size(), 2u) << r;
    // Only the line with the command carries a time stamp. The reply below it has none, which is
    // why it is compared as it is, without entry_text().
    EXPECT_EQ(entry_text(lines[0]), "> RELAY 3 ON");
    EXPECT_EQ(lines[1], "< OK MASK=4");
    // Relay 3 is bit 2, hence the mask 4 both in the reply and on the card.
    EXPECT_EQ(card.mask(), 4);
}

TEST(CliEth, SendPassesTheCommandWithItsOuterSpaces) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    const auto r = run_cli(
        {"eth", "send", "--host", card.host(), "--port", std::to_string(card.port()), " PING "});
    // The card does not know " PING " and refuses it: the order failed.
    ASSERT_EQ(r.exit_code, 1) << r;
    // The spaces reach the card as typed. "inputs send" treats its query differently and trims it,
    // so the two orders cannot share this step without changing one of them.
    EXPECT_THAT(card.commands(), ElementsAre(" PING "));
    EXPECT_EQ(entry_text(r.out_lines().back()), "Error TCP de texto: Tarjeta: ERR UNKNOWN_COMMAND");
}

// Input mask 0x81 has bits 0 and 7 set, which the log counts from one as DI1 and DI8.
TEST(CliInputs, ReadOverModbusShowsTheMaskAndNeverWrites) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    card.set_discrete_inputs(0x81);
    const auto r = run_cli(inputs("read", card, {"--protocol", "modbus"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.out_lines();
    ASSERT_EQ(lines.size(), 2u) << r;
    EXPECT_EQ(entry_text(lines[0]), "M\u00E1scara DI: 0x81  (129)  activas: DI1, DI8");
    EXPECT_EQ(entry_text(lines[1]), "Lectura correcta \u00B7 Modbus TCP \u00B7 m\u00E1scara 0x81");
    // FC02 reads the discrete inputs and FC03 the registers behind the health check. Both are
    // reads, and the exact match excludes anything else.
    EXPECT_THAT(functions(card), ElementsAre(0x02, 0x03));
}

TEST(CliInputs, ReadWithNoInputActiveSaysSo) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    // Nothing is set on the card, so its inputs are all off. The list of active inputs must then
    // say "ninguna" instead of ending in nothing after the colon.
    const auto r = run_cli(inputs("read", card, {"--protocol", "modbus"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    ASSERT_FALSE(r.out_lines().empty()) << r;
    EXPECT_EQ(entry_text(r.out_lines()[0]), "M\u00E1scara DI: 0x00  (0)  activas: ninguna");
}

TEST(CliEth, SetTakesTheMaskInTheHexadecimalFormItIsShownIn) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    // 0xA5 is 165, or 1010 0101 in binary. The mixed bits and the hexadecimal letter would expose
    // a value read as decimal or cut at the "x".
    const auto r = run_cli(eth("set", "modbus", card, {"--mask", "0xA5"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(card.coils(), 0xA5);
    EXPECT_EQ(entry_text(r.out_lines().at(0)), "Mascara 0xA5 aplicada; lectura confirmada 0xA5.");
}

// The same sentence is expected from the "eth" orders and from "inputs read"; only the title in
// front of it differs, "Unit ID" for the former and the program's name for the latter.
const std::string kUnitWithText =
    "--unit solo vale con --protocol modbus: el TCP de texto no lleva Unit ID.";

// The text protocol has no unit ID: a read needs none, and one given (even one Modbus would
// refuse) is refused for being given, not judged by the Modbus range.
TEST(CliInputs, ReadOverTextTakesNoUnitId) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    card.set_mask(0x12);
    const auto r = run_cli(inputs("read", card, {"--protocol", "text"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(entry_text(r.out_lines().back()),
              "Lectura correcta \u00B7 TCP de texto \u00B7 m\u00E1scara 0x12");
    EXPECT_THAT(card.commands(), ElementsAre("STATUS"));

    // Unit 0 lies outside the Modbus range of 1 to 247. Expecting the sentence about the protocol,
    // not the one about the range, fixes which of the two checks comes first.
    const auto refused = run_cli(inputs("read", card, {"--protocol", "text", "--unit", "0"}));
    ASSERT_EQ(refused.exit_code, 2) << refused;
    // Without --json a refusal goes to the error output as title, colon and text. With --json the
    // refusal tests further down find the same two parts as separate fields.
    EXPECT_EQ(refused.err, "Velquor Communication Tester: " + kUnitWithText + "\n") << refused;
    // Still the one STATUS of the first run: the refused order sent no command.
    EXPECT_THAT(card.commands(), ElementsAre("STATUS"));
}

TEST(CliInputs, AnUnhealthyCardIsAFailureOnBothProtocols) {
    sim::TextTcpCard text(sim::TextCardKind::input);
    // The card goes on answering, but its STATUS reports the IO as unavailable. A reply that
    // arrives in good form must still count as a failure, and no mask may be shown from it.
    text.set_io_ok(false);
    const auto t = run_cli(inputs("read", text, {"--protocol", "text"}));
    ASSERT_EQ(t.exit_code, 1) << t;
    ASSERT_EQ(t.out_lines().size(), 1u) << t;  // no mask
    EXPECT_EQ(entry_text(t.out_lines()[0]), "Error TCP de texto: STATUS indica IO no disponible");

    sim::ModbusTcpCard modbus(sim::ModbusCardKind::input);
    // Register 3 is where the Modbus read finds the state of the IO. With 0 in it the order fails
    // even though the request for it was answered.
    modbus.set_holding_register(3, 0);
    const auto m = run_cli(inputs("read", modbus, {"--protocol", "modbus"}));
    ASSERT_EQ(m.exit_code, 1) << m;
    EXPECT_EQ(entry_text(m.out_lines().back()),
              "Error Modbus TCP: FC03 registro 3 indica IO no disponible");
}

// Checks trimming and the event order together: the mask taken from the reply comes first, then
// the reply, then the end of the command, then the program's result.
TEST(CliInputs, SendTrimsTheQueryAndShowsTheReplyAndTheMask) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    card.set_mask(5);
    const auto r = run_cli(inputs("send", card, {"--json", " STATUS "}));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_THAT(card.commands(), ElementsAre("STATUS"));
    const auto lines = r.json_lines();
    ASSERT_EQ(lines.size(), 4u) << r;
    // Whole objects are compared, so an added or renamed field fails the test as well as a wrong
    // value does.
    EXPECT_EQ(lines[0], (QJsonObject{{"event", "input_mask"}, {"value", 5}}));
    EXPECT_EQ(lines[1]["event"].toString(), "input_command_reply");
    EXPECT_EQ(lines[1]["command"].toString(), "STATUS");
    // The reply ends with a part that varies from run to run, so only its fixed beginning is
    // compared.
    EXPECT_TRUE(lines[1]["response"].toString().startsWith("OK FW=1.3.0 INPUT_MASK=5 IO=OK"));
    EXPECT_EQ(lines[2], (QJsonObject{{"event", "input_command_finished"}}));
    EXPECT_EQ(lines[3], (QJsonObject{{"event", "result"}, {"exit", 0}}));
}

TEST(CliInputs, SendOfAGetShowsTheReplyLineAsTheTabDoes) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    // Input 3 is bit 2, so the card holds 0x04 and the mask line must name DI3.
    card.set_mask(0x04);
    const auto r = run_cli(inputs("send", card, {"GET 3"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.out_lines();
    ASSERT_EQ(lines.size(), 2u) << r;
    EXPECT_EQ(entry_text(lines[0]), "M\u00E1scara DI: 0x04  (4)  activas: DI3");
    // This order puts the command and its reply on one stamped line, whereas "eth send" uses a
    // line for each.
    EXPECT_EQ(entry_text(lines[1]), "> GET 3    < OK DI3=ON MASK=4");
}

TEST(CliEth, TheJsonStreamOfAStatusCarriesThePayloadNames) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    card.set_coils(9);
    auto args = eth("status", "modbus", card, {});
    // Places --json between "eth" and the order, so the test also shows that the option is
    // accepted ahead of the order's name.
    args.insert(args.begin() + 1, "--json");
    const auto r = run_cli(args);
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.json_lines();
    ASSERT_EQ(lines.size(), 3u) << r;
    EXPECT_EQ(lines[0]["event"].toString(), "tcp_manual_success");
    // The mask arrives as a number and the description by itself. The sentence "Estado leido;
    // lectura confirmada 0x09." of the plain output is not part of the stream.
    EXPECT_EQ(lines[0]["mask"].toInt(), 9);
    EXPECT_EQ(lines[0]["description"].toString(), "Estado leido");
    EXPECT_EQ(lines[0]["health_text"].toString(),
              "Modbus TCP \u00B7 Unit ID 1 \u00B7 puerto reportado 502 \u00B7 IO=OK");
    EXPECT_EQ(lines[1], (QJsonObject{{"event", "tcp_manual_finished"}}));
    EXPECT_EQ(lines[2], (QJsonObject{{"event", "result"}, {"exit", 0}}));
}

TEST(CliEth, TheJsonStreamOfAWalkHoldsEveryEventInOrderAndTheResultLast) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    const auto r = run_cli(eth("walk", "text", card, {"--pause-ms", "0", "--json"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.json_lines();
    // Guards the indexed accesses below, which would otherwise read past the end if the program
    // stopped early.
    ASSERT_GE(lines.size(), 4u) << r;
    const auto k = kinds(lines);
    EXPECT_EQ(k[0], "tcp_status");
    EXPECT_EQ(lines[0]["value"].toString().toStdString(),
              "Conectando a 127.0.0.1:" + std::to_string(card.port()) + "...");
    EXPECT_EQ(lines[1]["event"].toString(), "tcp_health");
    EXPECT_TRUE(lines[1]["value"].toString().startsWith("OK FW=2.7.4"));
    std::vector<int> bits;
    for (const auto& line : lines) {
        if (line["event"].toString() == "tcp_relay") {
            // Steps count from 1 and bits from 0: the first relay is step 1 with bit 0, the last
            // one step 8 with bit 7, out of a total of 8.
            EXPECT_EQ(line["step"].toInt(), line["bit"].toInt() + 1);
            EXPECT_EQ(line["total"].toInt(), 8);
            bits.push_back(line["bit"].toInt());
        }
    }
    EXPECT_EQ(bits, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // One mask event for each confirmed write: 1 initial switch-off, 8 relays, 1 cycle end and 1
    // final switch-off. The success counter below must reach the same 11.
    EXPECT_EQ(std::count(k.begin(), k.end(), "tcp_mask"), 11);
    EXPECT_THAT(lines, Contains(QJsonObject{{"event", "tcp_successful"}, {"value", 11}}));
    EXPECT_THAT(lines, Contains(QJsonObject{{"event", "tcp_cycles"}, {"value", 1}}));
    // Checks the end of the stream by position: a reader may rely on the walk's closing event
    // coming just before "result", and on nothing following "result".
    EXPECT_EQ(lines[lines.size() - 2],
              (QJsonObject{{"event", "tcp_sequence_finished"}, {"value", false}}));
    EXPECT_EQ(lines.back(), (QJsonObject{{"event", "result"}, {"exit", 0}}));
}

// A card that takes every request and never answers: each order ends within its time-out with the
// worker's own failure text as its last line (a walk with its closing line), and exit 1.
struct SilentCase {
    std::string name;
    // Selects the kind of card to simulate. It must agree with the protocol in `args`, since the
    // test does not derive one from the other.
    bool modbus;
    sim::TextCardKind text_kind;  // when not modbus
    // The first two words must be the group and the order, because the test inserts the card's
    // address right after them.
    std::vector<std::string> args;
    // Just the beginning is matched, so a case can give the prefix of its order and leave the rest
    // of the failure text open.
    std::string last_line_start;
};

// GoogleTest uses this to show a failing case by its name; without it the parameter would be
// printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const SilentCase& c) {
    return out << c.name;
}

class CliSilentCard : public ::testing::TestWithParam<SilentCase> {};

TEST_P(CliSilentCard, ExitsOneWithTheWorkersText) {
    const auto& c = GetParam();
    std::unique_ptr<sim::LoopbackCardServer> card;
    if (c.modbus) {
        // The faults are set through the concrete type, and only then does the pointer move to the
        // base type that the rest of the test uses for either card.
        auto m = std::make_unique<sim::ModbusTcpCard>(sim::ModbusCardKind::relay);
        m->set_faults({.delivery = {.silent = true}});
        card = std::move(m);
    } else {
        auto t = std::make_unique<sim::TextTcpCard>(c.text_kind);
        t->set_faults({.delivery = {.silent = true}});
        card = std::move(t);
    }
    auto args = c.args;
    // Inserted after the group and the order, so that a command such as PING stays at the end. The
    // short time-out keeps the silent cases quick.
    args.insert(args.begin() + 2, {"--host", card->host(), "--port", std::to_string(card->port()),
                                   "--timeout-ms", "200"});
    const auto r = run_cli(args);
    ASSERT_EQ(r.exit_code, 1) << r;
    ASSERT_FALSE(r.out_lines().empty()) << r;
    EXPECT_THAT(entry_text(r.out_lines().back()), StartsWith(c.last_line_start)) << r;
    // At least one request arrived, so the failure came from the missing answer and not from a
    // connection that was never made.
    EXPECT_GE(card->request_count(), 1u);
}

// Covers both groups of orders. The prefix depends on the order: "eth send" names the protocol,
// while "inputs send" names the command it was sending.
INSTANTIATE_TEST_SUITE_P(
    EveryOrder, CliSilentCard,
    ::testing::Values(
        SilentCase{"eth_status",
                   true,
                   {},
                   {"eth", "status", "--protocol", "modbus"},
                   "Error Modbus TCP: "},
        SilentCase{"eth_set",
                   false,
                   sim::TextCardKind::relay,
                   {"eth", "set", "--protocol", "text", "--mask", "3"},
                   "Error TCP de texto: "},
        // The health check fails, then the final switch-off is tried and cannot be confirmed.
        SilentCase{"eth_walk",
                   true,
                   {},
                   {"eth", "walk", "--protocol", "modbus", "--pause-ms", "0"},
                   "Fin de la secuencia: terminada con una falla; apagado final sin "
                   "confirmar."},
        SilentCase{"eth_send",
                   false,
                   sim::TextCardKind::relay,
                   {"eth", "send", "PING"},
                   "Error TCP de texto: "},
        SilentCase{"inputs_read",
                   false,
                   sim::TextCardKind::input,
                   {"inputs", "read", "--protocol", "text"},
                   "Error TCP de texto: "},
        SilentCase{"inputs_send",
                   false,
                   sim::TextCardKind::input,
                   {"inputs", "send", "PING"},
                   "Error al enviar PING: "}),
    [](const auto& info) { return info.param.name; });

// One command line that must be refused before anything is sent, with the title and text expected
// in the validation event.
struct EthRefusal {
    std::string name;
    std::vector<std::string> args;  // the order and its options; --host/--port of the card added
    std::string title;
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const EthRefusal& c) {
    return out << c.name;
}

class CliEthRefusal : public ::testing::TestWithParam<EthRefusal> {};

// A text card stands in for both protocols here. It counts connections whichever protocol was
// asked for, and no valid order should reach it.
TEST_P(CliEthRefusal, ExitsTwoWithTheTabsDialogTextAndSendsNothing) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    auto args = GetParam().args;
    // The card's address is added only where the case brings none, so a bad value under test is
    // not given twice. The search looks for the separate word "--host"; a case written as
    // "--host=..." would not be recognised.
    if (std::find(args.begin(), args.end(), "--host") == args.end()) {
        args.insert(args.begin() + 2, {"--host", card.host()});
    }
    if (std::find(args.begin(), args.end(), "--port") == args.end()) {
        args.insert(args.begin() + 2, {"--port", std::to_string(card.port())});
    }
    args.push_back("--json");
    const auto r = run_cli(args);
    ASSERT_EQ(r.exit_code, 2) << r;
    const auto lines = r.json_lines();
    // Exactly two lines: the refusal and the result. No event of a started order may appear
    // between them.
    ASSERT_EQ(lines.size(), 2u) << r;
    EXPECT_EQ(lines[0]["event"].toString(), "validation_error");
    EXPECT_EQ(lines[0]["title"].toString().toStdString(), GetParam().title);
    EXPECT_EQ(lines[0]["text"].toString().toStdString(), GetParam().text);
    EXPECT_EQ(lines[1], (QJsonObject{{"event", "result"}, {"exit", 2}}));

    // A connection of our own, made after the program ended, is accepted after any the program
    // made; once it is answered the card's record is complete.
    VelquorTextClient fence(card.host(), card.port(), 5s);
    fence.connect();
    EXPECT_EQ(fence.send_command("PING"), "OK PONG");
    fence.close();
    // The one connection accepted is the test's own, so the refused program did not even connect,
    // let alone send a command.
    EXPECT_EQ(card.connections_accepted(), 1u);
    EXPECT_THAT(card.commands(), ElementsAre("PING"));
}

// Many values sit just past a limit: unit 248 against 247, mask 256 against 255, 64 characters
// against 63. The long port is 2^64 + 1, which would wrap round to the valid port 1 if it were cut
// to 64 bits. A port that is not a number has its own title and text, different from those for a
// port out of range.
INSTANTIATE_TEST_SUITE_P(
    Values, CliEthRefusal,
    ::testing::Values(
        EthRefusal{"host_with_scheme",
                   {"eth", "status", "--protocol", "text", "--host", "http://127.0.0.1"},
                   "Direccion TCP",
                   "Escriba la IP o nombre del equipo, sin http://, espacios ni rutas."},
        EthRefusal{"port_beyond_64_bits",
                   {"eth", "status", "--protocol", "text", "--port", "18446744073709551617"},
                   "Puerto TCP",
                   "El puerto debe estar entre 1 y 65535."},
        EthRefusal{"port_not_a_number",
                   {"eth", "walk", "--protocol", "modbus", "--port", "50a"},
                   "Parametros TCP",
                   "Puerto, Unit ID y timeout deben ser enteros."},
        EthRefusal{"unit_248",
                   {"eth", "status", "--protocol", "modbus", "--unit", "248"},
                   "Unit ID",
                   "El Unit ID debe estar entre 1 y 247."},
        EthRefusal{"timeout_short",
                   {"eth", "set", "--protocol", "text", "--timeout-ms", "50", "--mask", "1"},
                   "Timeout",
                   "El timeout debe estar entre 100 y 10000 ms."},
        EthRefusal{"unknown_protocol",
                   {"eth", "status", "--protocol", "rtu"},
                   "Red",
                   "Protocolo desconocido: rtu. Use modbus (Modbus TCP) o text (TCP de texto)."},
        EthRefusal{"mask_256",
                   {"eth", "set", "--protocol", "text", "--mask", "256"},
                   "Mascara",
                   "La mascara debe estar entre 0 y 255 (0x00 a 0xFF)."},
        EthRefusal{"mask_beyond_64_bits",
                   {"eth", "set", "--protocol", "text", "--mask", "99999999999999999999999"},
                   "Mascara",
                   "La mascara debe estar entre 0 y 255 (0x00 a 0xFF)."},
        EthRefusal{"pause_negative",
                   {"eth", "walk", "--protocol", "text", "--pause-ms", "-5"},
                   "Pausa",
                   "La pausa debe estar entre 0 y 60000 ms."},
        EthRefusal{"cycles_negative",
                   {"eth", "walk", "--protocol", "text", "--cycles", "-1"},
                   "Ciclos",
                   "Los ciclos deben ser 0 (hasta detener) o mas."},
        EthRefusal{"command_too_long",
                   {"eth", "send", std::string(64, 'A')},
                   "Comando TCP",
                   "Use una sola orden ASCII de 1 a 63 caracteres, sin saltos de linea."},
        EthRefusal{"command_with_line_break",
                   {"eth", "send", "MASK 1\nMASK 2"},
                   "Comando TCP",
                   "Use una sola orden ASCII de 1 a 63 caracteres, sin saltos de linea."},
        EthRefusal{"input_query_blank",
                   {"inputs", "send", "   "},
                   "Comando TCP de texto",
                   "Usa una sola orden ASCII de 1 a 63 caracteres, sin saltos de l\u00EDnea."},
        EthRefusal{"input_unit_0",
                   {"inputs", "read", "--protocol", "modbus", "--unit", "0"},
                   "Velquor Communication Tester",
                   "El Unit ID debe estar entre 1 y 247"},
        EthRefusal{"input_port_0",
                   {"inputs", "read", "--protocol", "text", "--port", "0"},
                   "Velquor Communication Tester",
                   "Revisa la direcci\u00F3n IP y el puerto"},
        EthRefusal{"input_host_blank",
                   {"inputs", "read", "--protocol", "text", "--host", "   "},
                   "Velquor Communication Tester",
                   "Revisa la direcci\u00F3n IP y el puerto"},
        EthRefusal{"input_unknown_protocol",
                   {"inputs", "read", "--protocol", "rtu"},
                   "Velquor Communication Tester",
                   "Protocolo desconocido: rtu. Use modbus (Modbus TCP) o text (TCP de texto)."},
        // The text protocol has no unit ID: one given with it is refused, not ignored.
        EthRefusal{"unit_with_text_status",
                   {"eth", "status", "--protocol", "text", "--unit", "1"},
                   "Unit ID",
                   kUnitWithText},
        EthRefusal{"unit_with_text_set",
                   {"eth", "set", "--protocol", "text", "--mask", "1", "--unit=7"},
                   "Unit ID",
                   kUnitWithText},
        EthRefusal{"unit_with_text_walk",
                   {"eth", "walk", "--unit", "2", "--protocol", "text"},
                   "Unit ID",
                   kUnitWithText},
        EthRefusal{"input_unit_with_text",
                   {"inputs", "read", "--protocol", "text", "--unit", "1"},
                   "Velquor Communication Tester",
                   kUnitWithText},
        // A bad protocol is judged before the other values, which it would change.
        EthRefusal{"unknown_protocol_before_a_bad_unit",
                   {"eth", "walk", "--protocol", "tcp", "--unit", "0"},
                   "Red",
                   "Protocolo desconocido: tcp. Use modbus (Modbus TCP) o text (TCP de texto)."}),
    [](const auto& info) { return info.param.name; });

// ---- Every wait bounded: by the time-out given, or by a signal --------------------------------

double seconds_since(std::chrono::steady_clock::time_point start) {
    // Uses the steady clock, so an adjustment of the system time during a test cannot lengthen or
    // shorten the measured span.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A card that trickles the longest reply there is, one byte every 150 ms, would keep each request
// for 39 s; the request ends at its time-out instead.
TEST(CliEth, AStatusAgainstATricklingCardEndsAtItsTimeOut) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    // 253 bytes of reply and the 7 of the header make 260, and 260 x 150 ms is 39 s. The gap is
    // shorter than the 200 ms time-out on purpose: a time-out that started afresh with each byte
    // would not expire, so only a limit on the whole request passes.
    card.set_faults(
        {.delivery = {.piece_size = 1, .piece_gap = 150ms}, .reply_pdu = Bytes(253, 0x03)});
    const auto start = std::chrono::steady_clock::now();
    auto args = eth("status", "modbus", card, {});
    // Relies on eth() putting the time-out's value last when no further options are given. Passing
    // any in the call above would make this overwrite one of them instead.
    args[args.size() - 1] = "200";  // --timeout-ms
    // The limit given here is longer than the 39 s of the full reply, so a request that waits for
    // all of it fails on the measured time below.
    const auto r = run_cli(args, 60s);
    // The request's 200 ms, plus starting and ending a process on a loaded machine.
    EXPECT_LT(seconds_since(start), 2.0);
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(entry_text(r.out_lines().back()), "Error Modbus TCP: Tiempo de espera agotado");
}

struct CutCase {
    std::string name;
    int signal;
    bool text;  // inputs send over the text protocol; else inputs read over Modbus TCP
};

// The hook GoogleTest looks for when it prints a parameter, found because it is in the same
// namespace as the type. It shows the case's name in failures.
void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

class CliInputsCut : public ::testing::TestWithParam<CutCase> {};

// No upper bound on the inputs time-out: about 24.8 days once bounded. A signal still ends the
// request within 0.5 s, with its own Spanish message, and the program exits as a failed order.
TEST_P(CliInputsCut, ASignalEndsARequestWithAHugeTimeOutAtOnce) {
    std::unique_ptr<sim::LoopbackCardServer> card;
    std::vector<std::string> args;
    if (GetParam().text) {
        auto text = std::make_unique<sim::TextTcpCard>(sim::TextCardKind::input);
        text->set_faults({.delivery = {.silent = true}});
        // The command line takes the host and port from the card here, before the pointer is moved
        // away on the next line and left null.
        args = inputs("send", *text, {"--timeout-ms", "99999999999999999999", "PING"});
        card = std::move(text);
    } else {
        auto modbus = std::make_unique<sim::ModbusTcpCard>(sim::ModbusCardKind::input);
        modbus->set_faults({.delivery = {.silent = true}});
        args = inputs("read", *modbus,
                      {"--protocol", "modbus", "--timeout-ms", "99999999999999999999"});
        card = std::move(modbus);
    }
    CliProcess cli(args);
    // Waits until the card has the request, so the signal interrupts a program that is waiting for
    // a reply and not one that is still starting.
    ASSERT_TRUE(card->wait_for_requests(1, 10s));
    // The clock starts just before the signal, which keeps the program's start-up out of the half
    // second allowed.
    const auto start = std::chrono::steady_clock::now();
    cli.signal(GetParam().signal);
    const auto r = cli.finish(10s);
    EXPECT_LT(seconds_since(start), 0.5) << r;
    // The status is 1 and not the 130 of a walk: a read or a send that was cut short has not
    // delivered its result.
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(entry_text(r.out_lines().back()), GetParam().text
                                                    ? "Error al enviar PING: Solicitud cancelada"
                                                    : "Error Modbus TCP: Solicitud cancelada");
}

// Crosses the two orders with the two signals, since each order reports the cancelled request
// behind its own prefix.
INSTANTIATE_TEST_SUITE_P(Signals, CliInputsCut,
                         ::testing::Values(CutCase{"ReadSigint", SIGINT, false},
                                           CutCase{"ReadSigterm", SIGTERM, false},
                                           CutCase{"SendSigint", SIGINT, true},
                                           CutCase{"SendSigterm", SIGTERM, true}),
                         [](const auto& info) { return info.param.name; });

// ---- The platform's failures in Spanish ---------------------------------------------------------

struct PlatformFailureCase {
    // The command line is a function because it depends on things known only when the test runs:
    // the card's port, or a port that is closed at that moment.
    std::string name;
    // The command line, given a silent card's address (the other cases ignore it).
    std::function<std::vector<std::string>(const sim::LoopbackCardServer& silent)> args;
    // Compared in full, without the time stamp, so both the order's prefix and the Spanish reason
    // have to match.
    std::string last_line;
};

void PrintTo(const PlatformFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class CliPlatformFailure : public ::testing::TestWithParam<PlatformFailureCase> {};

TEST_P(CliPlatformFailure, IsReportedInSpanishAfterTheOrdersPrefix) {
    // A silent card is started for each case, though just the time-out case connects to it; the
    // others aim at an address of their own.
    sim::ModbusTcpCard modbus(sim::ModbusCardKind::relay);
    modbus.set_faults({.delivery = {.silent = true}});
    const auto r = run_cli(GetParam().args(modbus));
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(entry_text(r.out_lines().back()), GetParam().last_line) << r;
}

// Adds an address where nothing listens, so the connection is refused at once. Called from within
// the cases' functions, it picks the port just before the program starts, which leaves little time
// for something else to take it.
std::vector<std::string> at_closed_port(std::vector<std::string> args) {
    args.insert(args.end(), {"--host", "127.0.0.1", "--port",
                             std::to_string(velquor::testing::closed_loopback_port())});
    return args;
}

// A name with an empty label is never looked up, so no query leaves this machine.
std::vector<std::string> at_impossible_name(std::vector<std::string> args) {
    // The port is given because the command line is to be complete; the order fails at the name
    // and does not get as far as connecting.
    args.insert(args.end(), {"--host", "no-such-card..invalid", "--port", "502"});
    return args;
}

// The same reason appears behind different prefixes: "Conexion rechazada" follows "Error Modbus
// TCP", "Error TCP de texto" or "Error al enviar PING", depending on the order. The time-out case
// waits the 500 ms that eth() sets.
INSTANTIATE_TEST_SUITE_P(
    Failures, CliPlatformFailure,
    ::testing::Values(
        PlatformFailureCase{"StatusTimeOut",
                            [](const auto& card) { return eth("status", "modbus", card, {}); },
                            "Error Modbus TCP: Tiempo de espera agotado"},
        PlatformFailureCase{"StatusRefused",
                            [](const auto&) {
                                return at_closed_port({"eth", "status", "--protocol", "modbus"});
                            },
                            "Error Modbus TCP: Conexion rechazada"},
        PlatformFailureCase{"SendRefused",
                            [](const auto&) {
                                return at_closed_port({"eth", "send", "PING"});
                            },
                            "Error TCP de texto: Conexion rechazada"},
        PlatformFailureCase{"StatusUnknownHost",
                            [](const auto&) {
                                return at_impossible_name({"eth", "status", "--protocol", "text"});
                            },
                            "Error TCP de texto: No se encontro el equipo"},
        PlatformFailureCase{
            "InputsReadUnknownHost",
            [](const auto&) {
                return at_impossible_name({"inputs", "read", "--protocol", "modbus"});
            },
            "Error Modbus TCP: No se encontro el equipo"},
        PlatformFailureCase{"InputsSendRefused",
                            [](const auto&) {
                                return at_closed_port({"inputs", "send", "PING"});
                            },
                            "Error al enviar PING: Conexion rechazada"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velquor::testing
