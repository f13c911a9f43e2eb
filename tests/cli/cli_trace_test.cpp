// velquor-cli --trace as a process: the frames of an order on standard error in text mode, and as
// "frame" lines among the other events, in the order they happened, with --json.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

#include <string>
#include <vector>

#include "cli_process.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs velquor-cli as a child process against a simulated serial bus or a simulated Modbus TCP
// card, and checks which frames it reports and where they land. Text runs have standard error
// split into lines and compared after the time stamp. JSON runs are reduced to a flat list of
// event kinds, one entry per output line, so that order can be checked by index. The serial tests
// share a fixture that owns the bus and builds the command line; the Ethernet test sets up its own
// card.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // With no newline left, end is npos and substr clamps the huge count to the end of the
        // text, so an unterminated last line is kept.
        lines.push_back(text.substr(start, end - start));
        // Stepping past the newline means a final one adds no empty entry: "a\nb\n" gives "a" and
        // "b". Empty lines in between are kept.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// "frame:sent", "frame:received", or the event's kind.
std::vector<std::string> sequence(const std::vector<QJsonObject>& lines) {
    // One entry goes out per line, never skipping any, so index i here is also index i in the JSON
    // lines; the unification test relies on that.
    std::vector<std::string> out;
    for (const auto& line : lines) {
        const std::string kind = line["event"].toString().toStdString();
        out.push_back(kind == "frame" ? "frame:" + line["kind"].toString().toStdString() : kind);
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so a card added inside one test is not on the bus
// of the next.
class CliTraceTest : public ::testing::Test {
  protected:
    CliTraceTest() { bus_.add_card({.slave_id = 2}); }

    // The first element of more is the subcommand and must be present; the rest are its options,
    // appended after the port. For example {"set", "--id", "2"} becomes rtu set --port <path>
    // --open-wait-ms 0 --id 2.
    std::vector<std::string> rtu(std::vector<std::string> more) const {
        std::vector<std::string> out = {
            "rtu", more.front(), "--port", bus_.port_path(), "--open-wait-ms", "0"};
        out.insert(out.end(), more.begin() + 1, more.end());
        return out;
    }

    sim::SimulatedRtuBus bus_;
};

TEST_F(CliTraceTest, TextModePutsEachFrameDecodedOnStandardErrorAndLeavesTheLogAlone) {
    const auto r = run_cli(rtu({"set", "--id", "2", "--mask", "0x81", "--trace"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(r.out_lines().size(), 1u) << "the log is the same as without --trace\n" << r;
    const auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 2u) << r;
    static const QRegularExpression stamp(
        QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "));
    for (const auto& line : lines) {
        EXPECT_TRUE(stamp.match(QString::fromStdString(line)).hasMatch()) << line;
    }
    // The stamp "[hh:mm:ss.mmm] " is 15 characters long, so the cut leaves the frame's own text.
    // Mask 0x81 has bits 0 and 7 set, hence K1 and K8; it is the last byte before the two CRC
    // bytes.
    EXPECT_EQ(lines[0].substr(15),
              "RTU TX 02 0F 00 00 00 08 01 81 7E E0 | ID 2 · FC15 escribir "
              "relés 0x81 [K1 K8] · CRC correcto");
    // An FC15 confirmation repeats the start address and the relay count but not the mask, so this
    // line names no relays.
    EXPECT_EQ(lines[1].substr(15),
              "RTU RX 02 0F 00 00 00 08 54 3E | ID 2 · FC15 escritura de "
              "relés confirmada · CRC correcto");
}

TEST_F(CliTraceTest, WithoutTraceNoFrameIsShown) {
    const auto r = run_cli(rtu({"set", "--id", "2", "--mask", "1", "--json"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    // The same list as in the JSON test with the trace on, less its two frame entries: tracing
    // adds lines and changes no other event.
    EXPECT_THAT(sequence(r.json_lines()),
                ElementsAre("status", "status", "manual_success", "manual_finished", "result"));
    EXPECT_TRUE(r.err.empty()) << r;
}

// The frames come between the port's texts and the worker's outcome, as they happened.
TEST_F(CliTraceTest, JsonModeShowsTheFramesInOrderWithTheOtherEvents) {
    const auto r = run_cli(rtu({"set", "--trace", "--id", "2", "--mask", "5", "--json"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.json_lines();
    EXPECT_THAT(sequence(lines), ElementsAre("status", "status", "frame:sent", "frame:received",
                                             "manual_success", "manual_finished", "result"));
    ASSERT_EQ(lines.size(), 7u);
    const QJsonObject& sent = lines[2];
    EXPECT_EQ(sent["link"].toString(), "rtu");
    // Mask 5 is binary 101, bits 0 and 2, hence K1 and K3 in the meaning below.
    EXPECT_EQ(sent["bytes"].toString(), "02 0F 00 00 00 08 01 05 7E 83");
    EXPECT_EQ(sent["meaning"].toString().toStdString(),
              "ID 2 · FC15 escribir relés 0x05 [K1 K3] · CRC correcto");
    EXPECT_FALSE(sent.contains("text")) << "only the text protocol has a text line";
    static const QRegularExpression iso(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"));
    EXPECT_TRUE(iso.match(sent["frame_time"].toString()).hasMatch())
        << sent["frame_time"].toString().toStdString();
    EXPECT_TRUE(r.err.empty()) << "with --json the frames are on standard output only\n" << r;
}

// A walk posts the relay it is at before writing it and its counters after the card confirmed: in
// the stream each write and its confirmation sit between the two.
TEST_F(CliTraceTest, AWalksFramesSitBetweenTheRelayEventAndTheConfirmation) {
    const auto r = run_cli(rtu({"walk", "--ids", "2", "--pause-ms", "0", "--json", "--trace"}));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto kinds = sequence(r.json_lines());
    int relays = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] != "relay") {
            continue;
        }
        ++relays;
        // The slice below runs from i up to, but not including, i + 4, so i + 3 has to be a valid
        // index before the iterators are formed.
        ASSERT_LT(i + 3, kinds.size());
        EXPECT_THAT(std::vector<std::string>(kinds.begin() + static_cast<std::ptrdiff_t>(i),
                                             kinds.begin() + static_cast<std::ptrdiff_t>(i + 4)),
                    ElementsAre("relay", "frame:sent", "frame:received", "successful"))
            << "at line " << i;
    }
    // Without this count, a stream with no relay event would pass the loop unchecked. Writes that
    // no relay event announces, such as a switch-off, are not examined here.
    EXPECT_EQ(relays, 8);
}

// An order that runs two workers one after the other, each with its own channel beside the main
// one (the scan, then the unification): every frame still sits among the events it came between.
TEST_F(CliTraceTest, AUnificationShowsItsFramesAmongTheEventsOfBothItsWorkers) {
    // Two cards at different rates make the scan find one at each, and leave only card 1 to be
    // moved to 9600.
    bus_.add_card({.slave_id = 1, .baud_code = 4});  // 19200; card 2 listens at 9600
    const auto r = run_cli(rtu({"unify", "--to", "9600", "--ids", "1-2", "--bauds", "9600,19200",
                                "--yes", "--json", "--trace"}),
                           std::chrono::seconds(60));
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.json_lines();
    const auto kinds = sequence(lines);
    // Gives the index of the first event of that kind, or kinds.size() when there is none. That is
    // past every real index, so an absent kind on the left of EXPECT_LT fails.
    const auto at = [&](const std::string& kind) {
        return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin();
    };
    // The search runs backwards, and base() of a reverse iterator points one past the element
    // found, hence the final minus 1. If the last received frame is at index 7, base() is at 8 and
    // the result is 7.
    const auto last_frame =
        std::find(kinds.rbegin(), kinds.rend(), "frame:received").base() - kinds.begin() - 1;
    EXPECT_LT(last_frame, at("unify_success")) << "the last read back comes before the success";
    EXPECT_LT(at("frame:sent"), at("scan_found")) << "the first probe comes before what it found";
    std::ptrdiff_t broadcast = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines without a meaning yield an empty string and do not match. Later matches overwrite
        // earlier ones, so the index kept is that of the last broadcast, and -1 stands for none.
        if (lines[i]["meaning"].toString().startsWith(QStringLiteral("difusión"))) {
            broadcast = static_cast<std::ptrdiff_t>(i);
        }
    }
    ASSERT_GE(broadcast, 0) << r;
    // The broadcast belongs to the second worker, so it must come after the scan's closing event.
    EXPECT_LT(at("scan_finished"), broadcast);
    EXPECT_LT(broadcast, at("baud_active")) << "the card is moved before the port follows it";
}

// Modbus TCP: every request and its reply with their transaction ID, from 1 on (the status, then
// the mask read back).
TEST(CliTrace, AnEthernetOrderShowsEachModbusRequestAndReplyWithItsTransactionId) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    // Bits 0 and 2 are set before the program starts, so both relay reads below must show 0x05 as
    // K1 and K3.
    card.set_coils(0x05);
    const auto r = run_cli({"eth", "status", "--protocol", "modbus", "--host", card.host(),
                            "--port", std::to_string(card.port()), "--json", "--trace"});
    ASSERT_EQ(r.exit_code, 0) << r;
    std::vector<std::string> frames;
    for (const auto& line : r.json_lines()) {
        if (line["event"].toString() == "frame") {
            EXPECT_EQ(line["link"].toString(), "modbus_tcp");
            frames.push_back(line["kind"].toString().toStdString() + " " +
                             line["meaning"].toString().toStdString());
        }
    }
    // Kind and meaning are joined in one string, so this checks order, pairing and number of
    // frames together. A reply carries its request's transaction ID, and the number goes on from 2
    // to 3 for the read back instead of starting again.
    EXPECT_THAT(frames, ElementsAre("sent TID 1 · unidad 1 · FC03 leer registros 1 a 3",
                                    "received TID 1 · unidad 1 · FC03 registros 1 502 1",
                                    "sent TID 2 · unidad 1 · FC01 leer relés",
                                    "received TID 2 · unidad 1 · FC01 relés 0x05 [K1 K3]",
                                    "sent TID 3 · unidad 1 · FC01 leer relés",
                                    "received TID 3 · unidad 1 · FC01 relés 0x05 [K1 K3]"));
}

}  // namespace
}  // namespace velquor::testing
