#pragma once
// The rules that judge what a user asks a bus scan to try: which IDs, which rates, how much margin.
// Each gives the value, or the title and text of the dialog that refuses it.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "procedures/rtu_settings.h"
#include "procedures/scan_settings.h"
#include "procedures/validation.h"

namespace velquor {

// What a scan tries unless told otherwise: every ID ("1-31") at every bus rate.
inline const std::string SCAN_DEFAULT_IDS =
    std::to_string(CARD_ID_MIN) + "-" + std::to_string(CARD_ID_MAX);
inline constexpr char SCAN_ALL_BAUDS[] = "all";

// The texts of a scan's fields, as typed.
struct ScanInput {
    std::string port;
    std::string ids = SCAN_DEFAULT_IDS;
    std::string baud_rates = SCAN_ALL_BAUDS;
    std::string margin_ms = std::to_string(SCAN_MARGIN_MS);
    bool thorough = false;
};

// The port, the IDs, the rates (in probe order, scan_baud_order from `line_baud`), then the
// margin.
Validated<ScanSettings> scan_settings(const ScanInput& input, int line_baud);

// "1-31", "1,2,5-9", "7": IDs from CARD_ID_MIN to CARD_ID_MAX, ascending, each once however often
// the text names it. Blanks around numbers are allowed.
Validated<std::vector<int>> check_scan_ids(std::string_view text);

// SCAN_ALL_BAUDS (every bus rate) or a list of bus rates, "9600,19200": in table order, each once.
Validated<std::vector<int>> check_scan_bauds(std::string_view text);

// The probe's margin, 0 to SCAN_MARGIN_MAX_MS.
Validated<std::chrono::milliseconds> check_scan_margin_ms(std::string_view text);

// The rates in probe order: `line_baud`, the rate the line runs at now, first when it is one of
// `rates`, then the others in table order. Starting there costs no rate change, and the cards the
// user already talks to answer first.
std::vector<int> scan_baud_order(int line_baud, const std::vector<int>& rates);

}  // namespace velquor
