#pragma once
// Who and what a walk's test report is for: the technician, the work order and the cards' serial
// numbers, as a service ticket needs them. Each is optional and plain text; they are typed for one
// report (in the window's dialog, or as velquor-cli's options) and kept nowhere else.

#include <optional>
#include <string>
#include <vector>

#include "procedures/validation.h"

namespace velquor {

inline constexpr char REPORT_FIELDS_TITLE[] = "Datos del informe";
inline constexpr int REPORT_FIELD_MAX_CHARACTERS = 64;

struct CardSerial {
    int slave_id = 0;  // the card's ID in the walk's report (0 for a card without one)
    std::string serial;

    bool operator==(const CardSerial&) const = default;
};

struct ReportFields {
    std::string operator_name;  // the technician; empty: not given
    std::string work_order;
    std::vector<CardSerial> serials;  // in card order, only the cards given one

    // The serial number of the card with this ID, or empty.
    std::string serial_of(int slave_id) const;
    bool operator==(const ReportFields&) const = default;
};

// One serial number as typed: for the card with this ID, or with no ID for the walk's only card.
struct SerialInput {
    std::optional<int> slave_id;
    std::string text;
};

struct ReportFieldsInput {
    std::string operator_name;
    std::string work_order;
    std::vector<SerialInput> serials;
};

// Each text without the blanks around it; an empty one is not given. Refused under
// REPORT_FIELDS_TITLE: a text of more than REPORT_FIELD_MAX_CHARACTERS characters or with a control
// character (a line break, a tab); a serial for an ID that is not among `card_ids` (the walk's
// cards, in card order) or for one already given; a serial without ID when the walk has several
// cards.
Validated<ReportFields> report_fields(const ReportFieldsInput& input,
                                      const std::vector<int>& card_ids);

}  // namespace velquor
