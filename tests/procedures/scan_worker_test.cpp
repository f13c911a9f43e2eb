// The bus scan against simulated cards on a pseudo-terminal, through the program's serial port:
// which pairs of rate and ID it probes, what it finds, how a stop or a port failure ends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "procedures/log_texts.h"
#include "procedures/scan_validation.h"
#include "procedures/scan_worker.h"
#include "rtu/frames.h"
#include "rtu_worker_fixture.h"
#include "tests/support/case_names.h"

namespace velquor::ev {
// Where the test's messages find it.
static std::ostream& operator<<(std::ostream& out, const ScanCard& c) {
    // Prints the three fields by name, so a failed comparison of card lists shows which ID, rate
    // or code differs.
    return out << "{ID " << c.slave_id << " at " << c.baud_rate << ", code " << c.code << "}";
}
}  // namespace velquor::ev

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Generous, so a loaded machine cannot make a card that answers at once look absent.
constexpr int TEST_MARGIN_MS = 150;

// Runs scan_worker on a thread against the simulated bus and gathers what it posts. A test adds
// its cards, builds settings and calls scan, which waits for the end, or start_scan when it has to
// step in while the scan runs. It then compares two independent records: the events the worker
// posted and the frames the bus received.
class ScanWorkerTest : public RtuWorkerTest {
  protected:
    // Settings as the command line makes them from its texts, the line at `line_baud`.
    ScanSettings settings(const std::string& ids, const std::string& bauds, int line_baud = 9600,
                          int margin_ms = TEST_MARGIN_MS) const {
        ScanSettings s;
        s.port = bus_.port_path();
        // The texts must be valid: the results are dereferenced without a check, so a refused list
        // is a mistake in the test itself.
        s.slave_ids = *check_scan_ids(ids);
        s.baud_rates = scan_baud_order(line_baud, *check_scan_bauds(bauds));
        s.margin_s = std::chrono::milliseconds(margin_ms);
        return s;
    }

    // The settings are copied into a member because the worker reads them on its own thread, when
    // a temporary passed by the test may already be gone.
    void start_scan(const ScanSettings& s) {
        settings_ = s;
        start([this] { scan_worker(settings_, serial_, stop_, scan_events_); });
    }

    std::vector<ScanEvent> scan(const ScanSettings& s) {
        start_scan(s);
        // Running out of time is recorded without ending the test, so the events posted up to then
        // are still returned.
        EXPECT_TRUE(thread_->wait(60000)) << "the scan did not end in time";
        return take_scan_events();
    }

    // Moves whatever is waiting in the channel into seen_ and returns everything gathered so far,
    // not just the new events. Repeated calls therefore lose nothing, but a second scan in one
    // test needs seen_ cleared first.
    std::vector<ScanEvent> take_scan_events() {
        while (auto e = scan_events_.try_take()) {
            seen_.push_back(std::move(*e));
        }
        return seen_;
    }

    // Waits (bounded) until the scan has posted an event that matches.
    bool wait_for_scan_event(const std::function<bool(const ScanEvent&)>& match) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // take_scan_events returns the whole list each time, so this index makes sure that match
        // sees each event once.
        std::size_t looked_at = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto& events = take_scan_events();
            for (; looked_at < events.size(); ++looked_at) {
                if (match(events[looked_at])) {
                    return true;
                }
            }
            QThread::msleep(1);
        }
        return false;
    }

    // Requires that ScanFinished was posted exactly once and as the last event. If it is missing,
    // the failure is recorded and a default value returned, so the caller can go on without
    // reading through a null pointer.
    static ev::ScanFinished finished(const std::vector<ScanEvent>& events) {
        EXPECT_FALSE(events.empty());
        const auto* last = events.empty() ? nullptr : std::get_if<ev::ScanFinished>(&events.back());
        EXPECT_NE(last, nullptr) << "the last event is not scan_finished";
        EXPECT_EQ(of_kind<ev::ScanFinished>(events).size(), 1u);
        return last ? *last : ev::ScanFinished{};
    }

    // The probes a scan that skips answered IDs sends: every ID at the first rate, then at each
    // further rate the IDs that have not answered at an earlier one. `answers_at` maps an ID to
    // the rate it answers at.
    static std::vector<Traffic> probes_until_found(const ScanSettings& s,
                                                   const std::map<int, int>& answers_at) {
        std::vector<Traffic> out;
        std::set<int> answered;
        for (const int rate : s.baud_rates) {
            for (const int id : s.slave_ids) {
                if (answered.contains(id)) {
                    continue;
                }
                // The probe is recorded before the answer is looked up: the ID that answers has
                // been asked once at that rate and is skipped from the next rate on.
                out.push_back(fc03(id, rate));
                if (const auto at = answers_at.find(id);
                    at != answers_at.end() && at->second == rate) {
                    answered.insert(id);
                }
            }
        }
        return out;
    }

    // Every frame on the line was a read of register 8 of one card: no broadcast, no write.
    void expect_only_baud_code_reads() const {
        for (const auto& logged : bus_.received()) {
            ASSERT_FALSE(logged.frame.empty());
            const int id = logged.frame[0];
            EXPECT_GE(id, 1);
            EXPECT_LE(id, 31);
            // Comparing the whole frame with the one the program's builder makes leaves no room
            // for a different function, register or length.
            EXPECT_EQ(hex_dump(logged.frame),
                      hex_dump(rtu::build_read_holding_register_request(
                          static_cast<std::uint8_t>(id), rtu::BAUD_RATE_REGISTER)));
        }
    }

    // The scan posts to its own channel, apart from the events_ channel that the shared serial
    // port was given.
    ScanEventChannel scan_events_;
    ScanSettings settings_;
    std::vector<ScanEvent> seen_;
};

TEST_F(ScanWorkerTest, FindsCardsAtThreeRatesAmongDeadIdsThroughEchoAndNoise) {
    // Each request comes back as an echo, and stray bytes surround each reply, so a card is found
    // only if its reply is picked out of that noise. Zero and 0xFF bytes must not be taken for the
    // start of an answer.
    bus_.set_adapter_faults({.echo = true,
                             .stray_before_reply = {0xFF, 0x00, 0x55},
                             .extra_after_reply = {0x00, 0xFF}});
    bus_.add_card({.slave_id = 2, .baud_code = 3});   // 9600
    bus_.add_card({.slave_id = 5, .baud_code = 4});   // 19200
    bus_.add_card({.slave_id = 9, .baud_code = 7});   // 115200
    bus_.add_card({.slave_id = 10, .baud_code = 3});  // 9600
    bus_.add_card({.slave_id = 7, .baud_code = 4});
    bus_.set_card_faults(7, {.silent = true});  // a dead card
    const auto s = settings("1-10", "115200,38400,19200,9600");
    // The line is at 9600, so that rate goes first although it was typed last; the others follow
    // in table order.
    ASSERT_THAT(s.baud_rates, ElementsAre(9600, 19200, 38400, 115200));

    const auto events = scan(s);

    // Cards come in the order they are found, by rate and then by ID: ID 10 at 9600 precedes ID 5
    // at 19200.
    const std::vector<ev::ScanCard> cards = {
        {2, 9600, 3}, {10, 9600, 3}, {5, 19200, 4}, {9, 115200, 7}};
    const auto found = of_kind<ev::ScanFound>(events);
    ASSERT_EQ(found.size(), cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ((ev::ScanCard{found[i].slave_id, found[i].baud_rate, found[i].code}), cards[i]);
    }
    const auto end = finished(events);
    EXPECT_THAT(end.cards, ElementsAreArray(cards));
    EXPECT_FALSE(end.stopped);
    EXPECT_FALSE(end.failed);
    EXPECT_EQ(end.refused, 0);
    EXPECT_THAT(of_kind<ev::ScanRefused>(events), IsEmpty());
    // Each rate once, starting with the line's; an ID that answered is left alone afterwards.
    const auto expected = probes_until_found(s, {{2, 9600}, {10, 9600}, {5, 19200}, {9, 115200}});
    EXPECT_THAT(traffic(), ElementsAreArray(expected));
    // 10 IDs are probed at 9600, 8 at 19200 once 2 and 10 have answered, and 7 at each of the last
    // two rates once 5 has too: 32 probes.
    EXPECT_EQ(end.probes, static_cast<int>(expected.size()));
    expect_only_baud_code_reads();
    // The probes were announced in the order they went out, each with its place among all pairs.
    const auto probes = of_kind<ev::ScanProbe>(events);
    ASSERT_EQ(probes.size(), expected.size());
    EXPECT_EQ(probes.front().step, 1);
    EXPECT_EQ(probes.back().slave_id, 9);  // ID 10 answered at 9600
    // The step counts skipped pairs as well. Three full rates of 10 IDs and then ID 9 give 39, out
    // of 4 * 10 = 40, although just 32 probes went out.
    EXPECT_EQ(probes.back().step, 39);
    for (const auto& p : probes) {
        EXPECT_EQ(p.total, 40);
    }
}

TEST_F(ScanWorkerTest, ThoroughModeProbesEveryPairAlsoAfterAnAnswer) {
    bus_.add_card({.slave_id = 1, .baud_code = 3});
    bus_.add_card({.slave_id = 3, .baud_code = 4});
    auto s = settings("1-3", "9600,19200");
    // With this flag ID 1 is asked again at 19200 although it answered at 9600, so 3 IDs at 2
    // rates make 6 probes.
    s.thorough = true;

    const auto events = scan(s);

    EXPECT_THAT(traffic(), ElementsAre(fc03(1, 9600), fc03(2, 9600), fc03(3, 9600), fc03(1, 19200),
                                       fc03(2, 19200), fc03(3, 19200)));
    EXPECT_THAT(finished(events).cards,
                ElementsAre(ev::ScanCard{1, 9600, 3}, ev::ScanCard{3, 19200, 4}));
}

TEST_F(ScanWorkerTest, WhenEveryIdHasAnsweredTheRemainingRatesAreNotVisited) {
    bus_.add_card({.slave_id = 1, .baud_code = 3});
    bus_.add_card({.slave_id = 2, .baud_code = 3});
    // Eight rates are asked for, but both cards answer at the first, the line's 9600. The scan
    // then ends as complete, not as stopped.
    const auto events = scan(settings("1-2", "all"));

    EXPECT_THAT(traffic(), ElementsAre(fc03(1, 9600), fc03(2, 9600)));
    EXPECT_FALSE(finished(events).stopped);
    auto lease = serial_.lock();
    // Changing the rate before checking whether any ID is left to ask would show up here as
    // another rate.
    EXPECT_EQ(lease.port()->baud_rate(), 9600);  // never moved
}

TEST_F(ScanWorkerTest, ACodeThatIsNotTheRateTheCardAnsweredAtIsReportedAsItIs) {
    bus_.add_card({.slave_id = 4, .baud_code = 3});
    bus_.set_card_faults(4, {.saved_code = 5});  // saved 38400, still listening at 9600
    bus_.add_card({.slave_id = 6, .baud_code = 3});
    bus_.set_card_faults(6, {.saved_code = 12});  // no rate at all
    const auto events = scan(settings("1-8", "9600"));

    // The card is listed with the rate it answered at and the code it gave, even where the two
    // disagree; neither is corrected to fit the other.
    EXPECT_THAT(finished(events).cards,
                ElementsAre(ev::ScanCard{4, 9600, 5}, ev::ScanCard{6, 9600, 12}));
    std::vector<std::string> entries;
    for (const auto& e : of_kind<ev::ScanFound>(events)) {
        // Dereferencing relies on a found card always having a log entry, whatever its code.
        entries.push_back(*log_entry(ScanEvent{e}));
    }
    EXPECT_THAT(entries, ElementsAre("Encontrada: ID 4 a 9600 bit/s (codigo 5); ese codigo es de "
                                     "38400 bit/s: la tarjeta pasara a esa velocidad al "
                                     "reiniciarse.",
                                     "Encontrada: ID 6 a 9600 bit/s (codigo 12); ese codigo no es "
                                     "de ninguna velocidad del bus."));
}

TEST_F(ScanWorkerTest, AnIdThatAnswersWithoutItsCodeIsReportedApartAndNotProbedAgain) {
    bus_.add_card({.slave_id = 2, .baud_code = 3});
    // The card answers with an exception instead of its code, so it is present on the bus but
    // cannot be listed as found.
    bus_.set_card_faults(2, {.exception_code = 0x02});
    const auto s = settings("1-3", "9600,19200");
    const auto events = scan(s);

    const auto refused = of_kind<ev::ScanRefused>(events);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].slave_id, 2);
    EXPECT_EQ(refused[0].baud_rate, 9600);
    EXPECT_EQ(refused[0].text, "ID 2: excepcion Modbus 0x02");
    const auto end = finished(events);
    EXPECT_THAT(end.cards, IsEmpty());
    EXPECT_EQ(end.refused, 1);
    // A refusal counts as an answer: ID 2 is asked at 9600 and left out at 19200, which makes 5
    // probes and not 6.
    EXPECT_THAT(traffic(), ElementsAreArray(probes_until_found(s, {{2, 9600}})));
}

TEST_F(ScanWorkerTest, ACardSlowerThanTheMarginIsMissedAndALargerMarginFindsIt) {
    bus_.add_card({.slave_id = 1, .baud_code = 7});
    bus_.set_card_faults(1, {.delay = 400ms});
    // 115200 bit/s: 1.4 ms on the wire; a 20 ms margin gives up long before the card answers.
    auto events = scan(settings("1", "115200", 115200, 20));
    EXPECT_THAT(finished(events).cards, IsEmpty());

    // Without this the list would hold the ScanFinished of both scans, and finished() accepts just
    // one.
    seen_.clear();
    events = scan(settings("1", "115200", 115200, 1500));
    EXPECT_THAT(finished(events).cards, ElementsAre(ev::ScanCard{1, 115200, 7}));
}

TEST_F(ScanWorkerTest, AStopBetweenProbesEndsTheScanWithWhatItFoundSoFar) {
    bus_.add_card({.slave_id = 1, .baud_code = 3});
    start_scan(settings("1-31", "all"));
    // A probe of ID 4 is announced after ID 1 has been dealt with, so the card is already found
    // when the stop arrives, with most of the 31 * 8 pairs still ahead.
    ASSERT_TRUE(wait_for_scan_event([](const ScanEvent& e) {
        const auto* probe = std::get_if<ev::ScanProbe>(&e);
        return probe != nullptr && probe->slave_id == 4;
    }));
    stop_.set();
    // Counted after the stop is set, so that no more than the probe already under way can be added
    // to this number.
    const std::size_t frames_at_stop = bus_.received().size();
    // The thread must have ended before the events are read, or the closing ScanFinished might not
    // be there yet.
    ASSERT_TRUE(thread_->wait(10000));
    const auto events = take_scan_events();

    const auto end = finished(events);
    EXPECT_TRUE(end.stopped);
    EXPECT_FALSE(end.failed);
    EXPECT_THAT(end.cards, ElementsAre(ev::ScanCard{1, 9600, 3}));
    // At most the probe that was under way when the stop came went out after it.
    EXPECT_LE(bus_.received().size(), frames_at_stop + 1);
    // The reported count must equal the frames on the line, so a probe that the stop prevented may
    // not be counted.
    EXPECT_EQ(end.probes, static_cast<int>(bus_.received().size()));
    EXPECT_EQ(*log_entry(ScanEvent{end}), "Busqueda detenida: " + std::to_string(end.probes) +
                                              " consulta(s); 1 tarjeta(s): ID 1 a 9600 bit/s.");
}

TEST_F(ScanWorkerTest, APortThatCannotBeOpenedEndsTheScanWithItsError) {
    auto s = settings("1-3", "9600");
    s.port = "/dev/velquor-no-such-port";
    const auto events = scan(s);

    // A failure to open is reported by one error and still closed by ScanFinished, so whoever
    // follows the events sees an end in this case too.
    const auto errors = texts<ev::ScanError>(events);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], StartsWith("Error del puerto /dev/velquor-no-such-port: "));
    const auto end = finished(events);
    EXPECT_TRUE(end.failed);
    // The port failed before the first probe, so nothing is counted and no probe is announced.
    EXPECT_EQ(end.probes, 0);
    EXPECT_THAT(of_kind<ev::ScanProbe>(events), IsEmpty());
}

TEST_F(ScanWorkerTest, AnAdapterPulledMidScanEndsItKeepsWhatWasFoundAndForgetsThePort) {
    bus_.add_card({.slave_id = 1, .baud_code = 3});
    start_scan(settings("1-31", "9600"));
    // Waiting for the probe of ID 3 makes sure ID 1 has been found before the adapter goes, with
    // IDs still left to ask.
    ASSERT_TRUE(wait_for_scan_event([](const ScanEvent& e) {
        const auto* probe = std::get_if<ev::ScanProbe>(&e);
        return probe != nullptr && probe->slave_id == 3;
    }));
    bus_.unplug();
    ASSERT_TRUE(thread_->wait(10000));
    const auto events = take_scan_events();

    const auto errors = texts<ev::ScanError>(events);
    // One error for the whole scan: the IDs still to come must not each add their own.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], StartsWith("Error del puerto " + bus_.port_path() + ": "));
    const auto end = finished(events);
    EXPECT_TRUE(end.failed);
    EXPECT_THAT(end.cards, ElementsAre(ev::ScanCard{1, 9600, 3}));
    EXPECT_THAT(*log_entry(ScanEvent{end}), StartsWith("Busqueda interrumpida por un error: "));
    auto lease = serial_.lock();
    // The failed port must be gone from the shared holder, or the next user of the lease would be
    // handed a dead one.
    EXPECT_EQ(lease.port(), nullptr);
}

// ---- What one probe waits

struct WaitCase {
    // One row of the table: the rate and margin given to scan_reply_wait, and the two waits
    // expected from it in seconds.
    int baud_rate;
    int margin_ms;
    double total_s;       // request 8 + reply 7 characters of 11 bits, plus the margin
    double after_sent_s;  // reply 7 characters, plus the margin
};

class ScanReplyWait : public ::testing::TestWithParam<WaitCase> {};

// The wait is given twice: total_s covers request and reply, after_sent_s the reply alone. At 1200
// with a 50 ms margin that is 0.1375 + 0.05 = 0.1875 s and about 0.0642 + 0.05 = 0.1142 s.
TEST_P(ScanReplyWait, IsTheWireTimeOfRequestAndReplyPlusTheMargin) {
    const auto& c = GetParam();
    const auto wait = scan_reply_wait(c.baud_rate, std::chrono::milliseconds(c.margin_ms));
    EXPECT_NEAR(wait.total_s.count(), c.total_s, 1e-9);
    EXPECT_NEAR(wait.after_sent_s.count(), c.after_sent_s, 1e-9);
}

// 165 is (8 + 7) * 11 bits and 77 is 7 * 11. The rows cover the slowest and the fastest rate, a
// margin of zero, which leaves the bare wire time, and the largest margin a user may enter.
INSTANTIATE_TEST_SUITE_P(
    Rates, ScanReplyWait,
    ::testing::Values(WaitCase{1200, 50, 165.0 / 1200 + 0.05, 77.0 / 1200 + 0.05},
                      WaitCase{9600, 50, 165.0 / 9600 + 0.05, 77.0 / 9600 + 0.05},
                      WaitCase{115200, 0, 165.0 / 115200, 77.0 / 115200},
                      WaitCase{19200, 5000, 165.0 / 19200 + 5.0, 77.0 / 19200 + 5.0}),
    velquor::test::described_by([](const WaitCase& c) {
        // The text tells the cases apart by rate and margin, for example "at 9600 margin 50".
        return "at " + std::to_string(c.baud_rate) + " margin " + std::to_string(c.margin_ms);
    }));

TEST(ScanReplyWaitSum, AnEmptyBusOf31IdsAt9600TakesAboutTwoSecondsAndAllEightRatesWellUnder30) {
    double one_rate = 0;
    double all_rates = 0;
    for (const int rate : rtu::RS485_BAUD_RATES) {
        const double per_probe =
            scan_reply_wait(rate, std::chrono::milliseconds(SCAN_MARGIN_MS)).total_s.count();
        // On an empty bus no ID answers, so none is skipped and each rate costs the full wait for
        // all 31 IDs.
        all_rates += 31 * per_probe;
        if (rate == 9600) {
            one_rate = 31 * per_probe;
        }
    }
    // The figure fits a margin of 50 ms: 31 * (165 / 9600 + 0.05) is about 2.083 s.
    EXPECT_NEAR(one_rate, 2.08, 0.01);
    // The margins alone take 31 * 8 * 0.05 = 12.4 s and the wire time over the eight rates about
    // 8.5 s, together about 20.9 s. A larger default margin or a longer frame would move the sum
    // out of the tolerance.
    EXPECT_NEAR(all_rates, 21.0, 0.1);
}

}  // namespace
}  // namespace velquor::testing
