#pragma once
// The rules that judge the RTU settings a user types before any RTU operation starts: the port,
// the bus rates, the card IDs, the walk's pause and the list of cards, each field alone and each
// operation's whole record (the walk, the manual command, the baud change). Each gives the value,
// or the title and text of the dialog that refuses it. Numbers are judged by their true value,
// however many digits they have.
//
// The cards come from the window's card rows or from the command line's --id and --ids, which
// word a refusal each their own way: a record's rule takes them judged by the front end's rule.
//
//   const auto settings = rtu_sequence_settings({{port, baud}, pause, repeat, turn_off},
//                                               check_sequence_cards(rows));
//   if (!settings) {
//       show_error(settings.failure().title, settings.failure().text);
//       return;
//   }

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "procedures/rtu_settings.h"
#include "procedures/validation.h"
#include "procedures/walk_pause.h"

namespace velquor {

// Titles of the two rate fields: the rate the bus runs at, and the rate to move it to.
inline constexpr char BAUD_RATE_TITLE[] = "Baud RS485";
inline constexpr char TARGET_BAUD_RATE_TITLE[] = "Nuevo baud";

// The port name without surrounding blanks; an empty one is refused.
Validated<std::string> check_port_name(std::string_view text);

// One of the eight bus rates; `title` names the field (BAUD_RATE_TITLE or TARGET_BAUD_RATE_TITLE).
Validated<int> check_baud_rate(std::string_view text, const std::string& title);

// "1200, 2400, ..., 57600 o 115200": the bus rates in table order, the last joined by `last_joiner`
// ("o", "y").
std::string bus_rates_text(std::string_view last_joiner);

// A slave ID from CARD_ID_MIN to CARD_ID_MAX; `row` is the card's number as the user sees it (from
// 1).
Validated<int> check_card_id(std::string_view text, int row);

// The ID text of one card row taking part in a run.
struct CardIdText {
    int index = 0;  // row index from 0
    std::string text;
};

// The cards of a relay walk or of a bus baud-rate change: every row's ID checked in row order, no
// ID twice, at least one row. The two operations differ only in the text for an empty list.
Validated<std::vector<CardConfig>> check_sequence_cards(const std::vector<CardIdText>& rows);
Validated<std::vector<CardConfig>> check_baud_change_cards(const std::vector<CardIdText>& rows);

// The line every RTU operation opens, as typed: the port and the rate the bus runs at.
struct RtuLineInput {
    std::string port;
    std::string baud_rate;
};

// How a front end judges a rate it was given: check_baud_rate where the rate is picked from a
// list, or a rule that words the refusal its own way (the command line names the rates there are).
using BaudRateRule = Validated<int> (*)(std::string_view text, const std::string& title);

// The port, then the rate (BAUD_RATE_TITLE).
struct RtuLine {
    std::string port;
    int baud_rate = RTU_DEFAULT_BAUD_RATE;
};
Validated<RtuLine> rtu_line(const RtuLineInput& input, BaudRateRule rate_rule = check_baud_rate);

struct RtuWalkInput {
    RtuLineInput line;
    std::string pause_ms;  // whole milliseconds
    bool repeat = true;
    bool turn_off_on_stop = true;
};

// The line, the pause, then `cards`.
Validated<SequenceSettings> rtu_sequence_settings(const RtuWalkInput& input,
                                                  const Validated<std::vector<CardConfig>>& cards,
                                                  BaudRateRule rate_rule = check_baud_rate);

// The line, then the card's ID.
Validated<ManualSettings> rtu_manual_settings(const RtuLineInput& line,
                                              const Validated<int>& slave_id,
                                              BaudRateRule rate_rule = check_baud_rate);

struct BaudChangeInput {
    RtuLineInput line;             // the rate the bus runs at now
    std::string target_baud_rate;  // TARGET_BAUD_RATE_TITLE
};

// The line, the target rate, then `cards`.
Validated<BaudChangeSettings> baud_change_settings(const BaudChangeInput& input,
                                                   const Validated<std::vector<CardConfig>>& cards,
                                                   BaudRateRule rate_rule = check_baud_rate);

}  // namespace velquor
