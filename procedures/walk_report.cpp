/*
 * Turns a walk's settings and outcome into a WalkReport and judges the result. Both walk_report
 * overloads start from common_part, which copies what the two kinds of walk share, and then add
 * their own connection and settings. The judging functions keep no state and read only the report,
 * so one read back from JSON is judged by the same rules as one just made.
 */
#include "procedures/walk_report.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>

#include "common/project_version.h"

namespace velquor {

namespace {

std::int64_t ms_since_epoch(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A walk without repetition walks one cycle; one that repeats walks its limit, or (0) until
// stopped.
std::int64_t cycles_requested(bool repeat, std::int64_t cycle_limit) {
    // A negative limit becomes 0, so -3 also means until stopped. Without repetition the limit is
    // ignored and the answer is 1.
    return repeat ? std::max<std::int64_t>(0, cycle_limit) : 1;
}

int milliseconds_field(Seconds time) {
    return static_cast<int>(whole_milliseconds(time));
}

// Leaves `fields` and the connection members at their defaults; the walk_report overloads fill in
// the connection.
WalkReport common_part(const WalkOutcome& outcome) {
    WalkReport r;
    r.version = PROJECT_VERSION;
    r.started_at = report_time(ms_since_epoch(outcome.started_at));
    r.ended_at = report_time(ms_since_epoch(outcome.ended_at));
    // The system clock can be set back during a walk, which would put the end before the start.
    // The duration is then held at 0, the least that the JSON reader accepts.
    r.duration_ms = std::max<std::int64_t>(
        0, ms_since_epoch(outcome.ended_at) - ms_since_epoch(outcome.started_at));
    r.ending = outcome.ending;
    r.cycles = outcome.cycles;
    r.confirmed_writes = outcome.confirmed_writes;
    r.failed_attempts = outcome.failed_attempts;
    r.failures = outcome.failures;
    r.cards = outcome.cards;
    return r;
}

}  // namespace

std::string report_time(std::int64_t ms_since_epoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms_since_epoch);
    // Written with the offset, so the record says which moment it was wherever it is read.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

WalkReport walk_report(const SequenceSettings& settings, const WalkOutcome& outcome) {
    WalkReport r = common_part(outcome);
    r.walk = WalkKind::rtu;
    r.protocol = MODBUS_RTU;
    r.serial_port = settings.port;
    r.baud_rate = settings.baud_rate;
    r.pause_ms = milliseconds_field(settings.pause_s);
    r.cycles_requested = cycles_requested(settings.repeat, settings.cycle_limit);
    r.turn_off_on_stop = settings.turn_off_on_stop;
    return r;
}

WalkReport walk_report(const TcpSequenceSettings& settings, const WalkOutcome& outcome) {
    WalkReport r = common_part(outcome);
    r.walk = WalkKind::ethernet;
    r.protocol = settings.connection.protocol;
    r.host = settings.connection.host;
    r.port = settings.connection.port;
    r.timeout_ms = milliseconds_field(settings.connection.timeout_s);
    r.pause_ms = milliseconds_field(settings.pause_s);
    r.cycles_requested = cycles_requested(settings.repeat, settings.cycle_limit);
    r.turn_off_on_stop = settings.turn_off_on_stop;
    return r;
}

std::vector<int> report_card_ids(const SequenceSettings& settings) {
    return slave_ids(settings.cards);
}

std::vector<int> report_card_ids(const TcpSequenceSettings& settings) {
    const TcpConnectionSettings& c = settings.connection;
    return {c.protocol == MODBUS_TCP ? c.unit_id : 0};
}

FinalSwitchOff final_switch_off(const WalkReport& report) {
    if (!report.turn_off_on_stop) {
        return FinalSwitchOff::not_requested;
    }
    // all_of is true for an empty list, so a report without cards has to be ruled out first; it
    // gives not_confirmed.
    const bool everywhere =
        !report.cards.empty() &&
        std::all_of(report.cards.begin(), report.cards.end(), [](const CardOutcome& card) {
            return card.final_switch_off == FinalSwitchOff::confirmed;
        });
    return everywhere ? FinalSwitchOff::confirmed : FinalSwitchOff::not_confirmed;
}

bool approved(const WalkReport& report) {
    // A stopped ending passes here, and so does a final switch-off that was not requested; only
    // not_confirmed counts against the walk.
    if (report.ending == WalkEnding::failed || !report.failures.empty() || report.cycles < 1 ||
        report.cards.empty() || final_switch_off(report) == FinalSwitchOff::not_confirmed) {
        return false;
    }
    // The counts must be equal: a card with no switch-offs passes with 0 == 0, while 1 confirmed
    // of 2 fails the whole report.
    return std::all_of(report.cards.begin(), report.cards.end(), [](const CardOutcome& card) {
        return card.confirmed_switch_offs == card.switch_offs &&
               std::all_of(card.relays.begin(), card.relays.end(),
                           [](const RelayOutcome& relay) { return relay.confirmed(); });
    });
}

std::string verdict(const WalkReport& report) {
    return approved(report) ? VERDICT_APPROVED : VERDICT_NOT_APPROVED;
}

}  // namespace velquor
