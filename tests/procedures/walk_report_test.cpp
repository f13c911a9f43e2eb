// The test report of a relay walk: the tally its worker keeps, the verdict, and the JSON form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "common/errors.h"
#include "common/project_version.h"
#include "procedures/walk_report.h"
#include "procedures/walk_report_json.h"
#include "tests/support/case_names.h"

namespace velquor {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// ---- the tally

TEST(WalkTally, EachWriteLandsOnItsRelayOrOnTheSwitchOffsOfItsCard) {
    // The first argument of write_done is matched against a card's index, not its id or its place
    // in the list: 3 reaches the entry with id 9, the second one here. The trailing true asks for
    // the final switch-off, which decides how a card that never reports one is judged.
    WalkTally tally({{.index = 0, .id = 4}, {.index = 3, .id = 9}}, true);
    // The arguments are the card's index, the relay mask, the attempts used and whether the write
    // was confirmed. A mask of 0 selects no relay and is counted as a switch-off.
    tally.write_done(3, 0, 1, true);      // a switch-off of the second card
    tally.write_done(3, 0x04, 1, true);   // K3, at once
    tally.write_done(3, 0x04, 3, true);   // K3 again, at the third attempt
    tally.write_done(3, 0x08, 3, false);  // K4, never confirmed
    tally.write_done(3, 0x10, 0, false);  // K5: a stop came first, nothing went out
    // 0x06 sets bits 1 and 2, so K2 and K3. Had it been counted for K3, the entry expected below
    // would hold three writes and five attempts instead of two and four.
    tally.write_done(3, 0x06, 1, true);   // two relays at once is no relay's write
    tally.write_done(5, 0x01, 1, true);   // a card the walk does not have
    tally.write_done(3, 0, 3, false);     // a switch-off that failed
    // Only the card with index 0 reports its final switch-off. The card with index 3 stays silent
    // on purpose.
    tally.final_switch_off_done(0, true);
    const WalkOutcome outcome = tally.finish(WalkEnding::failed);

    // An assertion that ends the test, because the lines below index both cards.
    ASSERT_EQ(outcome.cards.size(), 2u);
    const CardOutcome& first = outcome.cards[0];
    EXPECT_EQ(first.relays, CardOutcome{}.relays);
    EXPECT_EQ(first.final_switch_off, FinalSwitchOff::confirmed);
    const CardOutcome& second = outcome.cards[1];
    EXPECT_EQ(second.id, 9);
    // K3 is bit 2, so relays[2]. The four numbers are writes, confirmed writes, attempts in total
    // and the most attempts one write took: two writes, both confirmed, 1 + 3 = 4 attempts, at
    // most 3.
    EXPECT_EQ(second.relays[2], (RelayOutcome{2, 2, 4, 3}));
    EXPECT_TRUE(second.relays[2].confirmed());
    EXPECT_EQ(second.relays[3], (RelayOutcome{1, 0, 3, 3}));
    EXPECT_FALSE(second.relays[3].confirmed());
    // A write with zero attempts must leave the relay untested, otherwise a stop would look like a
    // failed relay.
    EXPECT_FALSE(second.relays[4].tested());
    // Mask 0 came twice for this card, once confirmed and once not. The failed one still counts as
    // a switch-off, which is how the two totals come to differ.
    EXPECT_EQ(second.switch_offs, 2);
    EXPECT_EQ(second.confirmed_switch_offs, 1);
    // The final switch-off was asked for and no result came for this card, so silence counts as
    // not confirmed. The plain switch-off confirmed earlier does not stand in for it.
    EXPECT_EQ(second.final_switch_off, FinalSwitchOff::not_confirmed);
    EXPECT_EQ(outcome.ending, WalkEnding::failed);
    // Not strictly greater, since both times may fall on the same clock tick.
    EXPECT_GE(outcome.ended_at, outcome.started_at);
}

TEST(WalkTally, AFinalSwitchOffNotAskedForStaysNotRequested) {
    WalkTally tally({{.index = 0, .id = 1}}, false);
    EXPECT_EQ(tally.finish(WalkEnding::completed).cards[0].final_switch_off,
              FinalSwitchOff::not_requested);
}

// ---- the verdict

// One cycle over two cards, every write confirmed at once, the final switch-off confirmed.
WalkReport good_walk() {
    // The starting point for the verdict cases, which each change a copy of it. It has to be
    // approved as it stands, or a case expecting a refusal could pass for the wrong reason.
    WalkReport r;
    r.version = PROJECT_VERSION;
    r.walk = WalkKind::rtu;
    r.protocol = MODBUS_RTU;
    r.serial_port = "/dev/ttyUSB0";
    r.baud_rate = 9600;
    r.ending = WalkEnding::completed;
    r.cycles = 1;
    // Agrees with the cards below: two cards, each with 8 relay writes and 2 switch-offs, give 2 *
    // (8 + 2) = 20.
    r.confirmed_writes = 20;
    for (int id : {3, 7}) {
        // The size is read before the push, so the indexes are 0 and 1. The ids 3 and 7 differ
        // from them, which shows up any mix-up of id and index.
        CardOutcome card{.index = static_cast<int>(r.cards.size()), .id = id};
        card.relays.fill(RelayOutcome{1, 1, 1, 1});
        card.switch_offs = card.confirmed_switch_offs = 2;
        card.final_switch_off = FinalSwitchOff::confirmed;
        r.cards.push_back(card);
    }
    return r;
}

struct VerdictCase {
    std::string name;
    // Applied to a fresh good_walk(), so a case names only what differs from an approved walk.
    std::function<void(WalkReport&)> change;
    bool approved;
};

// GoogleTest prints a parameter through this operator. Without it a failing case would be shown as
// raw bytes, as the struct has no other printer.
std::ostream& operator<<(std::ostream& out, const VerdictCase& c) {
    return out << c.name;
}

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, FollowsFromWhatTheWalkProved) {
    WalkReport r = good_walk();
    GetParam().change(r);
    EXPECT_EQ(approved(r), GetParam().approved);
    // The wording and the boolean are checked against the same expectation, so the two functions
    // cannot drift apart.
    EXPECT_EQ(verdict(r), GetParam().approved ? "APROBADO" : "NO APROBADO");
}

INSTANTIATE_TEST_SUITE_P(
    Walks, Verdict,
    ::testing::Values(
        VerdictCase{"AllConfirmed", [](WalkReport&) {}, true},
        VerdictCase{"StoppedAfterWholeCycles",
                    [](WalkReport& r) {
                        // A walk ended by a stop can still be approved, provided at least one
                        // whole cycle was done. Zero requested cycles means the walk was to run
                        // until stopped, so 3 of 0 is no contradiction.
                        r.ending = WalkEnding::stopped;
                        r.cycles = 3;
                        r.cycles_requested = 0;
                    },
                    true},
        VerdictCase{"RetriedButConfirmed",
                    [](WalkReport& r) {
                        // One write, confirmed at its third attempt. The two attempts before it
                        // are the failed_attempts set next, and neither number costs the approval.
                        r.cards[1].relays[4] = {1, 1, 3, 3};
                        r.failed_attempts = 2;
                    },
                    true},
        VerdictCase{"NoFinalSwitchOffAskedFor",
                    [](WalkReport& r) {
                        // The setting and the cards change together, as a walk without a final
                        // switch-off leaves every card at not_requested.
                        r.turn_off_on_stop = false;
                        for (auto& card : r.cards) {
                            card.final_switch_off = FinalSwitchOff::not_requested;
                        }
                    },
                    true},
        VerdictCase{"Failed", [](WalkReport& r) { r.ending = WalkEnding::failed; }, false},
        VerdictCase{"AFailureWasReported",
                    [](WalkReport& r) { r.failures.push_back("Error inesperado: x"); }, false},
        VerdictCase{"StoppedBeforeAWholeCycle",
                    [](WalkReport& r) {
                        // The relays still hold confirmed writes from good_walk(), so the missing
                        // whole cycle is what refuses the approval.
                        r.ending = WalkEnding::stopped;
                        r.cycles = 0;
                    },
                    false},
        VerdictCase{"OneRelayWriteNotConfirmed",
                    [](WalkReport& r) {
                        // Two writes of which one was confirmed, with 1 + 3 = 4 attempts. One
                        // confirmed write does not make up for another that failed on the same
                        // relay.
                        r.cards[1].relays[3] = {2, 1, 4, 3};
                    },
                    false},
        VerdictCase{"OneRelayNeverWritten", [](WalkReport& r) { r.cards[0].relays[7] = {}; },
                    false},
        VerdictCase{"ASwitchOffNotConfirmed",
                    [](WalkReport& r) { r.cards[0].confirmed_switch_offs = 1; }, false},
        VerdictCase{
            "FinalSwitchOffNotConfirmedOnOneCard",
            [](WalkReport& r) { r.cards[1].final_switch_off = FinalSwitchOff::not_confirmed; },
            false},
        VerdictCase{"NoCards", [](WalkReport& r) { r.cards.clear(); }, false}),
    velquor::test::NamedCase());

TEST(WalkReportFinalSwitchOff, IsConfirmedOnlyWhenEveryCardConfirmedIt) {
    WalkReport r = good_walk();
    EXPECT_EQ(final_switch_off(r), FinalSwitchOff::confirmed);
    // One card is enough to turn the result for the whole walk, although the other still says
    // confirmed.
    r.cards[0].final_switch_off = FinalSwitchOff::not_confirmed;
    EXPECT_EQ(final_switch_off(r), FinalSwitchOff::not_confirmed);
    // The walk's setting comes before the cards: card 0 still holds not_confirmed here, yet the
    // result is not_requested.
    r.turn_off_on_stop = false;
    EXPECT_EQ(final_switch_off(r), FinalSwitchOff::not_requested);
}

// ---- made from the settings and the outcome

WalkOutcome outcome_over(std::chrono::milliseconds length) {
    WalkOutcome o;
    // A fixed moment, counted in milliseconds from the Unix epoch. The same number goes to
    // report_time() in the test below, so the expected start does not depend on when the test
    // runs.
    o.started_at = std::chrono::system_clock::time_point(1'797'000'000'123ms);
    o.ended_at = o.started_at + length;
    o.ending = WalkEnding::stopped;
    o.cycles = 4;
    o.confirmed_writes = 41;
    o.failed_attempts = 2;
    o.failures = {"x"};
    // The index and id match the one card in the RTU settings below.
    o.cards = {{.index = 2, .id = 5}};
    return o;
}

TEST(WalkReportFromAWalk, TakesTheRtuSettingsAndTheOutcome) {
    // In order: port, baud rate, pause, repeat, final switch-off and the cards as index and id.
    // The pause is 250.5 ms and is expected as 251, so cutting off the fraction, which gives 250,
    // would fail.
    SequenceSettings s{"COM3", 19200, Seconds{0.2505}, true, false, {{2, 5}}};
    // With repeat on, this limit becomes the number of cycles asked for.
    s.cycle_limit = 7;
    const WalkOutcome o = outcome_over(61'500ms);
    const WalkReport r = walk_report(s, o);
    EXPECT_EQ(r.walk, WalkKind::rtu);
    EXPECT_EQ(r.version, PROJECT_VERSION);
    EXPECT_EQ(r.protocol, "Modbus RTU");
    EXPECT_EQ(r.serial_port, "COM3");
    EXPECT_EQ(r.baud_rate, 19200);
    EXPECT_EQ(r.pause_ms, 251);
    EXPECT_EQ(r.cycles_requested, 7);
    EXPECT_FALSE(r.turn_off_on_stop);
    // The length is the difference between the outcome's two times, 61.5 s, kept in whole
    // milliseconds.
    EXPECT_EQ(r.duration_ms, 61'500);
    EXPECT_EQ(r.started_at, report_time(1'797'000'000'123));
    EXPECT_EQ(r.ending, WalkEnding::stopped);
    EXPECT_EQ(r.cycles, 4);
    EXPECT_EQ(r.confirmed_writes, 41);
    EXPECT_EQ(r.failed_attempts, 2);
    EXPECT_EQ(r.failures, o.failures);
    EXPECT_EQ(r.cards, o.cards);
}

TEST(WalkReportFromAWalk, CountsTheCyclesAWalkWasAskedFor) {
    const WalkOutcome o = outcome_over(1s);
    // Without repeat the walk was asked for exactly one cycle. The outcome says 4 cycles were
    // done, so a report that copied the done count would fail here.
    SequenceSettings s{"COM3", 9600, 500ms, /*repeat=*/false, true, {{0, 1}}};
    EXPECT_EQ(walk_report(s, o).cycles_requested, 1);
    s.repeat = true;
    EXPECT_EQ(walk_report(s, o).cycles_requested, 0);  // until stopped
    TcpSequenceSettings t{
        {"127.0.0.1", 5000, 1, 1500ms, TEXT_TCP, NETWORK_ETHERNET}, 0ms, false, true};
    EXPECT_EQ(walk_report(t, o).cycles_requested, 1);
    t.repeat = true;
    // The Ethernet settings follow the same rule: repeat with a limit gives the limit, and without
    // repeat it was 1 just above.
    t.cycle_limit = 12;
    EXPECT_EQ(walk_report(t, o).cycles_requested, 12);
}

TEST(WalkReportFromAWalk, TakesTheEthernetDestination) {
    const TcpSequenceSettings t{
        {"card-7.local", 1502, 3, 750ms, MODBUS_TCP, NETWORK_ETHERNET}, 0ms, true, true};
    const WalkReport r = walk_report(t, outcome_over(2s));
    EXPECT_EQ(r.walk, WalkKind::ethernet);
    EXPECT_EQ(r.protocol, "Modbus TCP");
    EXPECT_EQ(r.host, "card-7.local");
    EXPECT_EQ(r.port, 1502);
    EXPECT_EQ(r.timeout_ms, 750);
    EXPECT_EQ(r.pause_ms, 0);
    // An Ethernet walk has no serial port, so the field has to stay empty.
    EXPECT_TRUE(r.serial_port.empty());
}

TEST(ReportTime, IsLocalTimeWithItsOffsetAndNamesTheSameMoment) {
    // A whole second, because the written form has no fraction. With 123 ms more, the round trip
    // below would come back 123 ms short.
    const std::int64_t ms = 1'797'000'000'000;
    const QString written = QString::fromStdString(report_time(ms));
    // Both Z and a numeric offset are accepted, since the time zone of the machine running the
    // test decides which one is written.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$)"))
            .match(written)
            .hasMatch())
        << written.toStdString();
    // Compares the moment rather than the text, so the check holds in any time zone. A wrong
    // offset would shift the result.
    EXPECT_EQ(QDateTime::fromString(written, Qt::ISODate).toMSecsSinceEpoch(), ms);
}

// ---- the JSON form

WalkReport small_report() {
    WalkReport r;
    // The version and both times are fixed text, so the JSON expected below does not change with a
    // release, the clock or the time zone.
    r.version = "2.7.4";
    r.walk = WalkKind::ethernet;
    r.started_at = "2026-12-14T15:30:12+01:00";
    r.ended_at = "2026-12-14T15:30:14+01:00";
    r.duration_ms = 2100;
    r.protocol = TEXT_TCP;
    r.host = "127.0.0.1";
    r.port = 5000;
    r.timeout_ms = 1500;
    r.pause_ms = 0;
    r.cycles_requested = 1;
    r.turn_off_on_stop = true;
    r.ending = WalkEnding::failed;
    r.cycles = 0;
    r.confirmed_writes = 4;
    r.failed_attempts = 3;
    r.failures = {"Error TCP de texto: K3 fallo despues de 3 intentos"};
    // An id of 0 is written to the JSON as null, and index 0 as row 1.
    CardOutcome card{.index = 0, .id = 0};
    card.relays[0] = {1, 1, 1, 1};
    card.relays[1] = {1, 1, 2, 2};
    // K4 to K8 keep their default zeros and so appear in the JSON as unconfirmed relays without
    // any write.
    card.relays[2] = {1, 0, 3, 3};
    card.switch_offs = card.confirmed_switch_offs = 1;
    card.final_switch_off = FinalSwitchOff::confirmed;
    r.cards = {card};
    return r;
}

TEST(WalkReportJson, WritesEveryMemberInItsFixedOrder) {
    // The verdict is worked out from the report, which has no such field set. The fields nobody
    // filled in become null, and an Ethernet walk lists host, port and timeout with no serial port
    // or baud rate. Layout counts as well: spaces, the order of members and the final newline are
    // compared exactly.
    const std::string expected = R"({
  "program": "Velquor Communication Tester",
  "version": "2.7.4",
  "walk": "ethernet",
  "operator": null,
  "work_order": null,
  "verdict": "NO APROBADO",
  "ending": "failed",
  "started_at": "2026-12-14T15:30:12+01:00",
  "ended_at": "2026-12-14T15:30:14+01:00",
  "duration_ms": 2100,
  "protocol": "TCP de texto",
  "host": "127.0.0.1",
  "port": 5000,
  "timeout_ms": 1500,
  "pause_ms": 0,
  "cycles_requested": 1,
  "turn_off_on_stop": true,
  "cycles": 0,
  "confirmed_writes": 4,
  "failed_attempts": 3,
  "final_switch_off": "confirmed",
  "failures": [
    "Error TCP de texto: K3 fallo despues de 3 intentos"
  ],
  "cards": [
    {
      "row": 1,
      "id": null,
      "serial": null,
      "final_switch_off": "confirmed",
      "switch_offs": 1,
      "confirmed_switch_offs": 1,
      "relays": [
        {"relay": "K1", "confirmed": true, "writes": 1, "confirmed_writes": 1, "attempts": 1, "max_attempts": 1},
        {"relay": "K2", "confirmed": true, "writes": 1, "confirmed_writes": 1, "attempts": 2, "max_attempts": 2},
        {"relay": "K3", "confirmed": false, "writes": 1, "confirmed_writes": 0, "attempts": 3, "max_attempts": 3},
        {"relay": "K4", "confirmed": false, "writes": 0, "confirmed_writes": 0, "attempts": 0, "max_attempts": 0},
        {"relay": "K5", "confirmed": false, "writes": 0, "confirmed_writes": 0, "attempts": 0, "max_attempts": 0},
        {"relay": "K6", "confirmed": false, "writes": 0, "confirmed_writes": 0, "attempts": 0, "max_attempts": 0},
        {"relay": "K7", "confirmed": false, "writes": 0, "confirmed_writes": 0, "attempts": 0, "max_attempts": 0},
        {"relay": "K8", "confirmed": false, "writes": 0, "confirmed_writes": 0, "attempts": 0, "max_attempts": 0}
      ]
    }
  ]
}
)";
    EXPECT_EQ(walk_report_json(small_report()), expected);
}

TEST(WalkReportJson, TheTechnicianTheWorkOrderAndEachSerialAreWrittenAsTypedAndReadBack) {
    WalkReport r = good_walk();
    ASSERT_EQ(r.cards.size(), 2u);
    // Serials are looked up by the card's id, here 7. The card with id 3 gets none and has to be
    // written as null.
    r.fields = {
        "<b>Ana</b> \"la jefa\" & Co", "OT\\2291 </td>", {{r.cards[1].id, "<script>x</script>"}}};
    const std::string json = walk_report_json(r);
    // The work order holds a single backslash. JSON doubles it, and this C++ literal doubles it
    // again, hence the four. Angle brackets and the ampersand pass through unescaped.
    EXPECT_THAT(json, HasSubstr("  \"operator\": \"<b>Ana</b> \\\"la jefa\\\" & Co\",\n"
                                "  \"work_order\": \"OT\\\\2291 </td>\",\n"));
    EXPECT_THAT(json, HasSubstr("\"serial\": null,"));
    EXPECT_THAT(json, HasSubstr("\"serial\": \"<script>x</script>\","));
    EXPECT_EQ(walk_report_from_json(json), r) << json;
}

TEST(WalkReportJson, AReportWrittenBeforeItNamedWhoAndWhatReadsAsOneWithoutThem) {
    WalkReport r = small_report();
    std::string json = walk_report_json(r);
    // Each text covers a whole line with its indent, comma and newline. None of these members is
    // the last of its object, so what remains is still valid JSON.
    for (const std::string member :
         {"  \"operator\": null,\n", "  \"work_order\": null,\n", "      \"serial\": null,\n"}) {
        const auto at = json.find(member);
        ASSERT_NE(at, std::string::npos) << member;
        json.erase(at, member.size());
    }
    // A missing member has to read the same as null, since small_report() has none of these fields
    // filled in.
    EXPECT_EQ(walk_report_from_json(json), r);
}

TEST(WalkReportJson, ReadsBackWhatItWroteForBothKindsOfWalk) {
    for (const WalkReport& r : {good_walk(), small_report()}) {
        const std::string json = walk_report_json(r);
        EXPECT_EQ(walk_report_from_json(json), r) << json;
    }
    // Covers values the two reports above lack: a stopped ending and a final switch-off not asked
    // for. Index 30 is written as row 31, the highest row a full set of 31 cards reaches.
    WalkReport stopped = good_walk();
    stopped.ending = WalkEnding::stopped;
    stopped.turn_off_on_stop = false;
    stopped.cards[1].index = 30;
    stopped.cards[1].final_switch_off = FinalSwitchOff::not_requested;
    EXPECT_EQ(walk_report_from_json(walk_report_json(stopped)), stopped);
}

TEST(WalkReportJson, ACardsTextThatIsNotUtf8StaysValidJson) {
    WalkReport r = small_report();
    // 0xE9 opens a three-byte UTF-8 sequence that 0xFF cannot continue, and 0xFF is never valid in
    // UTF-8. The quotes, the newline and the control character test ordinary escaping beside them.
    r.failures = {std::string("Error TCP de texto: respuesta \"OK\xE9\xFF\"\n\x01 fin")};
    const std::string json = walk_report_json(r);
    EXPECT_THAT(json, HasSubstr(R"(respuesta \"OK\uFFFD\uFFFD\"\n\u0001 fin")"));
    // The original bytes are gone for good: reading back gives U+FFFD twice, as the UTF-8 bytes EF
    // BF BD, which is why this is not compared with r.
    EXPECT_EQ(walk_report_from_json(json).failures[0],
              "Error TCP de texto: respuesta \"OK\xEF\xBF\xBD\xEF\xBF\xBD\"\n\x01 fin");
}

// A pause-0 walk left running for days confirms billions of writes, and `--cycles` takes any
// number, saturated at the largest it holds: every such report reads back as it was written, so
// the PDF helper can draw it.
TEST(WalkReportJson, ARunOfDaysAndTheLargestCycleLimitReadBackAsWritten) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    WalkReport r = small_report();
    r.duration_ms = 7 * 24 * 3'600'000LL;
    r.cycles_requested = most;
    r.ending = WalkEnding::stopped;
    r.cycles = 700'000'000;
    r.confirmed_writes = 9'007'199'254'740'993;  // 2^53 + 1: no double holds it
    r.failed_attempts = 3'000'000'000;
    r.cards[0].relays[0].writes = 5'600'000'000;
    r.cards[0].relays[0].confirmed_writes = 5'600'000'000;
    // One attempt more than writes, which fits a highest count of 2: a single write needed a
    // second try.
    r.cards[0].relays[0].attempts = 5'600'000'001;
    r.cards[0].relays[0].max_attempts = 2;
    r.cards[0].switch_offs = 700'000'001;
    r.cards[0].confirmed_switch_offs = 700'000'001;
    const std::string json = walk_report_json(r);
    // The numbers have to be written digit by digit as integers. Passed through a double,
    // 9007199254740993 would end in 2.
    EXPECT_THAT(json, HasSubstr("\"cycles_requested\": 9223372036854775807,"));
    EXPECT_THAT(json, HasSubstr("\"confirmed_writes\": 9007199254740993,"));
    EXPECT_THAT(json, HasSubstr("\"failed_attempts\": 3000000000,"));
    EXPECT_THAT(json, HasSubstr("\"writes\": 5600000000, \"confirmed_writes\": 5600000000, "
                                "\"attempts\": 5600000001"));
    EXPECT_EQ(walk_report_from_json(json), r) << json;
}

TEST(WalkReportFromAWalk, KeepsTheCountsOfARunOfDays) {
    WalkOutcome o = outcome_over(1s);
    // This count and the two below exceed 2,147,483,647, so a 32-bit signed int anywhere between
    // the outcome and the report would change them.
    o.confirmed_writes = 4'000'000'000;
    o.failed_attempts = 2'500'000'000;
    o.cards[0].relays[3].writes = o.cards[0].relays[3].confirmed_writes = 3'000'000'000;
    const TcpSequenceSettings t{
        {"127.0.0.1", 5000, 1, 1500ms, TEXT_TCP, NETWORK_ETHERNET}, 0ms, true, true};
    const WalkReport r = walk_report(t, o);
    EXPECT_EQ(r.confirmed_writes, 4'000'000'000);
    EXPECT_EQ(r.failed_attempts, 2'500'000'000);
    EXPECT_EQ(r.cards[0].relays[3].writes, 3'000'000'000);
}

struct Refusal {
    std::string name;
    std::string from;  // replaced once in a good report's JSON...
    std::string to;    // ...by this
    // The part of the message that tells this damage from the others.
    std::string says;
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) {
    return out << r.name;
}

class WalkReportJsonRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(WalkReportJsonRefuses, AnythingItDidNotWrite) {
    std::string json = walk_report_json(small_report());
    // Only the first match is replaced, so a text that occurs for several relays or at two levels
    // hits the earliest one.
    const auto at = json.find(GetParam().from);
    // If the JSON layout changes and the text is no longer found, the case stops here instead of
    // testing an undamaged report.
    ASSERT_NE(at, std::string::npos);
    json.replace(at, GetParam().from.size(), GetParam().to);
    try {
        walk_report_from_json(json);
        // Reached only when nothing was thrown. It also leaves the test, and the JSON it prints
        // shows what was accepted.
        FAIL() << "accepted:\n" << json;
    } catch (const ValueError& e) {
        EXPECT_THAT(e.message(), HasSubstr("El informe no es valido: "));
        EXPECT_THAT(e.message(), HasSubstr(GetParam().says));
    }
}

// Apart from NotJson, the damage leaves well-formed JSON, so the refusal comes from checking the
// members. SevenRelays removes the comma before K8 too, and NoCards moves the old array to a
// member x. BeyondSixtyFourBits uses 2^63, one more than the largest signed 64-bit value.
// MoreConfirmedThanWritten finds K2 because it is the first relay with 2 attempts.
INSTANTIATE_TEST_SUITE_P(
    Damage, WalkReportJsonRefuses,
    ::testing::Values(
        Refusal{"NotJson", "{\n  \"program\"", "[\n  \"program\"", "no es un objeto JSON"},
        Refusal{"AnotherProgram", "Velquor Communication Tester", "Otro", "no lo escribio"},
        Refusal{"MissingMember", "\"cycles\": 0,\n", "", "falta \"cycles\""},
        Refusal{"TextForNumber", "\"port\": 5000", "\"port\": \"5000\"", "\"port\" debe ser"},
        Refusal{"FractionForNumber", "\"confirmed_writes\": 4,", "\"confirmed_writes\": 4.5,",
                "\"confirmed_writes\" debe ser"},
        Refusal{"HugeNumber", "\"failed_attempts\": 3", "\"failed_attempts\": 1e300",
                "\"failed_attempts\" debe ser"},
        Refusal{"BeyondSixtyFourBits", "\"cycles\": 0,", "\"cycles\": 9223372036854775808,",
                "\"cycles\" debe ser"},
        Refusal{"Negative", "\"confirmed_writes\": 4,", "\"confirmed_writes\": -4,",
                "\"confirmed_writes\" debe ser"},
        Refusal{"UnknownEnding", "\"ending\": \"failed\"", "\"ending\": \"exploded\"",
                "\"ending\" debe ser"},
        Refusal{"MoreConfirmedThanWritten",
                "\"writes\": 1, \"confirmed_writes\": 1, \"attempts\": 2",
                "\"writes\": 1, \"confirmed_writes\": 2, \"attempts\": 2",
                "\"confirmed_writes\" en K2 de la tarjeta 1"},
        Refusal{"RelaysOutOfOrder", "\"relay\": \"K2\"", "\"relay\": \"K9\"", "se esperaba K2"},
        Refusal{"SevenRelays",
                ",\n        {\"relay\": \"K8\", \"confirmed\": false, \"writes\": 0, "
                "\"confirmed_writes\": 0, \"attempts\": 0, \"max_attempts\": 0}",
                "", "8 relevadores"},
        Refusal{"NoCards", "\"cards\": [", "\"cards\": [], \"x\": [", "de 1 a 31 tarjetas"}),
    velquor::test::NamedCase());

}  // namespace
}  // namespace velquor
