#pragma once
// The rules that judge what a user asks a bus scan to try: which IDs, which rates, how much margin.
// Each gives the value, or the title and text of the dialog that refuses it.

#include <chrono>
#include <string_view>
#include <vector>

#include "procedures/validation.h"

namespace velquor {

// "1-31", "1,2,5-9", "7": IDs from 1 to 31, ascending, each once however often the text names it.
// Blanks around numbers are allowed.
Validated<std::vector<int>> check_scan_ids(std::string_view text);

// "all" (every bus rate) or a list of bus rates, "9600,19200": in table order, each once.
Validated<std::vector<int>> check_scan_bauds(std::string_view text);

// The probe's margin, 0 to SCAN_MARGIN_MAX_MS.
Validated<std::chrono::milliseconds> check_scan_margin_ms(std::string_view text);

// The rates in probe order: `line_baud`, the rate the line runs at now, first when it is one of
// `rates`, then the others in table order. Starting there costs no rate change, and the cards the
// user already talks to answer first.
std::vector<int> scan_baud_order(int line_baud, const std::vector<int>& rates);

}  // namespace velquor
