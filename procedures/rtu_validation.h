#pragma once
// The rules that judge the RTU settings a user types before any RTU operation starts: the port,
// the bus rates, the card IDs, the walk's pause and the list of cards. Each gives the value, or the
// title and text of the dialog that refuses it. Numbers are judged by their true value, however
// many digits they have.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "procedures/rtu_settings.h"
#include "procedures/validation.h"

namespace velquor {

// Titles of the two rate fields: the rate the bus runs at, and the rate to move it to.
inline constexpr char BAUD_RATE_TITLE[] = "Baud RS485";
inline constexpr char TARGET_BAUD_RATE_TITLE[] = "Nuevo baud";

inline constexpr int PAUSE_MAX_MS = 60000;

// The port name without surrounding blanks; an empty one is refused.
Validated<std::string> check_port_name(std::string_view text);

// One of the eight bus rates; `title` names the field (BAUD_RATE_TITLE or TARGET_BAUD_RATE_TITLE).
Validated<int> check_baud_rate(std::string_view text, const std::string& title);

// A slave ID from 1 to 31; `row` is the card's number as the user sees it (from 1).
Validated<int> check_card_id(std::string_view text, int row);

// The walk's pause per relay, 0 to 60000 ms.
Validated<std::chrono::milliseconds> check_pause_ms(std::string_view text);

// The ID text of one card row taking part in a run.
struct CardIdText {
    int index = 0;  // row index from 0
    std::string text;
};

// The cards of a relay walk or of a bus baud-rate change: every row's ID checked in row order, no
// ID twice, at least one row. The two operations differ only in the text for an empty list.
Validated<std::vector<CardConfig>> check_sequence_cards(const std::vector<CardIdText>& rows);
Validated<std::vector<CardConfig>> check_baud_change_cards(const std::vector<CardIdText>& rows);

}  // namespace velquor
