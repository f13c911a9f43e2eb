#pragma once
// The test report of one relay walk, RTU or Ethernet: what a service ticket or an end-of-line
// record carries. It is made from the walk's settings and the outcome its worker hands over in the
// finish event, so every front end reports the same facts the same way; it has a JSON form for
// machines (procedures/walk_report_json.h) and a one-page PDF for people (report/).
//
// The verdict is APROBADO only when the walk proved the cards good: it did not fail, it finished
// at least one whole cycle, every relay that was written was confirmed every time, every switch-off
// was confirmed, and the final switch-off, when asked for, was confirmed on every card. A stop
// after whole cycles does not spoil it (a walk that repeats ends no other way); retries that ended
// confirmed do not either, and the report shows them.

#include <cstdint>
#include <string>
#include <vector>

#include "procedures/report_fields.h"
#include "procedures/rtu_settings.h"
#include "procedures/tcp_settings.h"
#include "procedures/walk_outcome.h"

namespace velquor {

inline constexpr char VERDICT_APPROVED[] = "APROBADO";
inline constexpr char VERDICT_NOT_APPROVED[] = "NO APROBADO";
// The protocol of the RS-485 bus, as the report names it beside the two Ethernet ones.
inline constexpr char MODBUS_RTU[] = "Modbus RTU";

enum class WalkKind { rtu, ethernet };

struct WalkReport {
    std::string version;  // of the program that walked
    WalkKind walk = WalkKind::rtu;
    // Who and what for, as the technician typed them (none by default): the serial numbers by the
    // ID each card has in `cards`.
    ReportFields fields;
    // Local time with its offset from UTC, ISO 8601: "2026-12-14T15:30:12+01:00".
    std::string started_at;
    std::string ended_at;
    std::int64_t duration_ms = 0;

    // Where: the serial port and its rate (RTU), or the card's host, TCP port and time-out
    // (Ethernet).
    std::string protocol;  // MODBUS_RTU, MODBUS_TCP or TEXT_TCP
    std::string serial_port;
    int baud_rate = 0;
    std::string host;
    int port = 0;
    int timeout_ms = 0;

    // How: the walk's settings.
    int pause_ms = 0;
    WalkCount cycles_requested = 1;  // 0: until stopped
    bool turn_off_on_stop = true;

    // What came of it.
    WalkEnding ending = WalkEnding::failed;
    WalkCount cycles = 0;
    WalkCount confirmed_writes = 0;
    WalkCount failed_attempts = 0;
    std::vector<std::string> failures;
    std::vector<CardOutcome> cards;  // in walk order

    bool operator==(const WalkReport&) const = default;
};

WalkReport walk_report(const SequenceSettings& settings, const WalkOutcome& outcome);
WalkReport walk_report(const TcpSequenceSettings& settings, const WalkOutcome& outcome);

// The ID each card has in the report, in card order: the slave IDs of an RTU walk; for the
// Ethernet card its unit ID on Modbus TCP, 0 on the text protocol, which has none.
std::vector<int> report_card_ids(const SequenceSettings& settings);
std::vector<int> report_card_ids(const TcpSequenceSettings& settings);

// The final switch-off of the walk as a whole: confirmed only when it was on every card.
FinalSwitchOff final_switch_off(const WalkReport& report);
bool approved(const WalkReport& report);
// VERDICT_APPROVED or VERDICT_NOT_APPROVED.
std::string verdict(const WalkReport& report);

// Local time with its offset, as the report writes it; `ms` counts from the Unix epoch.
std::string report_time(std::int64_t ms_since_epoch);

}  // namespace velquor
