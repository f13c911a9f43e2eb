/*
 * Turns the texts typed for a bus scan into a ScanSettings record, or into the title and text of a
 * refusal. ID and rate lists are both split by comma_parts and gathered in ordered sets, which
 * removes repeats and sorts them whatever order was typed. scan_settings judges all four fields,
 * then has scan_baud_order put the line's current rate first.
 */
#include "procedures/scan_validation.h"

#include <algorithm>
#include <set>
#include <string>

#include "common/numbers.h"
#include "procedures/rtu_validation.h"
#include "rtu/frames.h"

namespace velquor {

namespace {

constexpr char IDS_TITLE[] = "IDs a buscar";
constexpr char BAUDS_TITLE[] = "Velocidades a probar";
constexpr char MARGIN_TITLE[] = "Margen";

// Keeps empty parts, so "1,,2" gives three and an empty text gives one; the callers thus have at
// least one part to judge. The parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> comma_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto comma = text.find(',');
        parts.push_back(trim_blanks(text.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(comma + 1);
    }
}

ValidationFailure not_an_id(std::string_view part) {
    return {IDS_TITLE, "\"" + std::string(part) +
                           "\" no es un ID ni un rango de IDs. Escriba por ejemplo 1-31 o "
                           "1,2,5-9."};
}

}  // namespace

Validated<std::vector<int>> check_scan_ids(std::string_view text) {
    // The set merges overlaps and sorts: "5-7,6,2" gives 2, 5, 6, 7.
    std::set<int> ids;
    for (const std::string_view part : comma_parts(text)) {
        // A dash after the first character joins two IDs; a leading one is a sign.
        const auto dash = part.empty() ? std::string_view::npos : part.find('-', 1);
        // "1-31" splits into "1" and "31". Without a joining dash both ends are the whole part, so
        // "5" is handled as the range 5 to 5.
        const std::string_view first_text = part.substr(0, dash);
        const std::string_view last_text =
            dash == std::string_view::npos ? part : part.substr(dash + 1);
        const auto first = parse_whole_number(first_text);
        const auto last = parse_whole_number(last_text);
        if (!first || !last) {
            return not_an_id(part);
        }
        // Both ends are checked before the loop below, which keeps that loop short and its cast to
        // int exact however large the typed number was. For "0-40" the refusal names 0, the first
        // end out of range.
        for (const auto& [value, shown] : {std::pair{*first, first_text}, {*last, last_text}}) {
            if (value < CARD_ID_MIN || value > CARD_ID_MAX) {
                return ValidationFailure{IDS_TITLE, "El ID " + std::string(trim_blanks(shown)) +
                                                        " no es valido: los IDs van de " +
                                                        std::to_string(CARD_ID_MIN) + " a " +
                                                        std::to_string(CARD_ID_MAX) + "."};
            }
        }
        if (*first > *last) {
            return ValidationFailure{IDS_TITLE, "El rango " + std::string(part) +
                                                    " va al reves: escriba primero el ID menor."};
        }
        for (auto id = *first; id <= *last; ++id) {
            ids.insert(static_cast<int>(id));
        }
    }
    return std::vector<int>(ids.begin(), ids.end());
}

Validated<std::vector<int>> check_scan_bauds(std::string_view text) {
    // The word for all rates counts only as the whole text, not as one item of a list.
    if (trim_blanks(text) == SCAN_ALL_BAUDS) {
        return std::vector<int>(rtu::RS485_BAUD_RATES.begin(), rtu::RS485_BAUD_RATES.end());
    }
    // Holds table positions, not rates, so the result comes out in table order without repeats:
    // "115200,1200,115200" gives positions 0 and 7, then 1200 and 115200.
    std::set<int> codes;
    for (const std::string_view part : comma_parts(text)) {
        const auto rate = parse_whole_number(part);
        // Compared with the table before narrowing, so a huge number cannot wrap onto a rate.
        const auto found =
            rate ? std::find(rtu::RS485_BAUD_RATES.begin(), rtu::RS485_BAUD_RATES.end(), *rate)
                 : rtu::RS485_BAUD_RATES.end();
        // A part that is no number and a number that is not a bus rate both arrive here as the
        // table's end, and share one refusal.
        if (found == rtu::RS485_BAUD_RATES.end()) {
            return ValidationFailure{
                BAUDS_TITLE, "\"" + std::string(part) + "\" no es un baud rate del bus. Use " +
                                 SCAN_ALL_BAUDS + " o una lista de " + bus_rates_text("y") + "."};
        }
        codes.insert(static_cast<int>(found - rtu::RS485_BAUD_RATES.begin()));
    }
    std::vector<int> rates;
    for (const int code : codes) {
        rates.push_back(rtu::RS485_BAUD_RATES[static_cast<std::size_t>(code)]);
    }
    return rates;
}

Validated<std::chrono::milliseconds> check_scan_margin_ms(std::string_view text) {
    const auto margin = parse_whole_number(text);
    if (!margin) {
        return ValidationFailure{MARGIN_TITLE, "El margen debe ser un numero entero."};
    }
    // Both limits are allowed: 0 and SCAN_MARGIN_MAX_MS pass, one more is refused.
    if (*margin < 0 || *margin > SCAN_MARGIN_MAX_MS) {
        return ValidationFailure{MARGIN_TITLE, "El margen debe estar entre 0 y " +
                                                   std::to_string(SCAN_MARGIN_MAX_MS) + " ms."};
    }
    return std::chrono::milliseconds(*margin);
}

Validated<ScanSettings> scan_settings(const ScanInput& input, int line_baud) {
    const auto port = check_port_name(input.port);
    const auto ids = check_scan_ids(input.ids);
    const auto rates = check_scan_bauds(input.baud_rates);
    const auto margin = check_scan_margin_ms(input.margin_ms);
    // The values may be dereferenced below only because this has returned on a failure in any of
    // the four.
    if (const auto failure = first_failure(port, ids, rates, margin)) {
        return *failure;
    }
    // The values follow the field order of ScanSettings, rates before IDs. Both are vectors of
    // int, so swapping them would still compile.
    return ScanSettings{*port, scan_baud_order(line_baud, *rates), *ids, *margin, input.thorough};
}

std::vector<int> scan_baud_order(int line_baud, const std::vector<int>& rates) {
    std::vector<int> order;
    // The line's rate leads only if it was asked for; it is not added to the scan otherwise.
    if (std::find(rates.begin(), rates.end(), line_baud) != rates.end()) {
        order.push_back(line_baud);
    }
    for (const int rate : rtu::RS485_BAUD_RATES) {
        // Leaving out line_baud keeps it from appearing twice. With the line at 115200 and 1200,
        // 2400 and 115200 asked for, the order is 115200, 1200, 2400.
        if (rate != line_baud && std::find(rates.begin(), rates.end(), rate) != rates.end()) {
            order.push_back(rate);
        }
    }
    return order;
}

}  // namespace velquor
