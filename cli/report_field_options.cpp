/*
 * Turns the report options of a walk into one ReportFieldsInput and hands it, with the walk's card
 * IDs, to report_fields, whose verdict is returned unchanged. The check that --report was given
 * comes first and ends the work at the first option that breaks it.
 */
#include "cli/report_field_options.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "common/numbers.h"

namespace velquor::cli {

namespace {

SerialInput serial_input(const std::string& typed) {
    if (const auto equals = typed.find('='); equals != std::string::npos) {
        // Only the first "=" splits: "12=AB=3" gives ID 12 and text "AB=3". When what precedes it
        // is no whole number, as in "SN=7", the whole text is kept as the serial, without an ID.
        if (const auto id = parse_whole_number(std::string_view(typed).substr(0, equals))) {
            // Clamped, so a huge ID stays out of range rather than wrapping into it.
            const auto slave_id = static_cast<int>(std::clamp<std::int64_t>(
                *id, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            return {slave_id, typed.substr(equals + 1)};
        }
    }
    return {std::nullopt, typed};
}

}  // namespace

Validated<ReportFields> check_report_fields(const Invocation& inv,
                                            const std::vector<int>& card_ids) {
    for (const char* option : {"operator", "work-order", "serial"}) {
        if (inv.was_given(option) && !inv.has_value("report")) {
            return ValidationFailure{REPORT_FIELDS_TITLE, "--" + std::string(option) +
                                                              " solo vale con --report: sin "
                                                              "informe no queda escrito en "
                                                              "ningun sitio."};
        }
    }
    ReportFieldsInput input;
    if (inv.has_value("operator")) {
        input.operator_name = inv.value("operator");
    }
    if (inv.has_value("work-order")) {
        input.work_order = inv.value("work-order");
    }
    for (const auto& typed : inv.all_values("serial")) {
        input.serials.push_back(serial_input(typed));
    }
    return report_fields(input, card_ids);
}

}  // namespace velquor::cli
