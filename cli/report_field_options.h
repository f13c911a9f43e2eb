#pragma once
// --operator, --work-order and --serial of the two walks: the report's own fields as the command
// line gives them.

#include <vector>

#include "cli/command_line.h"
#include "procedures/report_fields.h"
#include "procedures/validation.h"

namespace velquor::cli {

// The options judged by the report fields' rules for the walk's cards (`card_ids`, in card
// order). A --serial is "TEXT" for the walk's only card, or "ID=TEXT" when the text before the
// first "=" is a whole number. Any of them without --report is refused: nothing would keep it.
Validated<ReportFields> check_report_fields(const Invocation& invocation,
                                            const std::vector<int>& card_ids);

}  // namespace velquor::cli
