#pragma once
// The rules for the values only the command line takes (the window has buttons for masks and a
// check box for repetition): a relay mask and a number of cycles. Like the window's rules they
// judge a digit string of any length by its true value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "procedures/rtu_validation.h"
#include "procedures/validation.h"

namespace velquor::cli {

// A relay mask, 0 to 255.
Validated<int> check_mask(std::string_view text);

// Cycles to walk: 0 (until stopped) or more.
Validated<std::int64_t> check_cycles(std::string_view text);

// "1,2,3" as the ID texts of card rows 1, 2, 3, in that order; each is judged by the window's ID
// rule afterwards.
std::vector<CardIdText> card_rows(const std::string& ids);

}  // namespace velquor::cli
