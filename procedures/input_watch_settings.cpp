/*
 * Checks the fields of the continuous read and builds its settings, or returns the first failure
 * found, the read's own fields coming before the interval.
 */
#include "procedures/input_watch_settings.h"

#include <string>

#include "common/numbers.h"

namespace velquor {

Validated<InputWatchSettings> input_watch_settings(const InputReadInput& input,
                                                   std::string_view interval_ms) {
    const auto read = input_read_settings(input);
    if (!read) {
        // Passed on unchanged, so the user sees the message a single read would give.
        return read.failure();
    }
    const std::string range = "El intervalo debe estar entre " +
                              std::to_string(INPUT_WATCH_INTERVAL_MIN_MS) + " y " +
                              std::to_string(INPUT_WATCH_INTERVAL_MAX_MS) + " ms";
    const auto interval = parse_whole_number(interval_ms);
    if (!interval) {
        return ValidationFailure{INPUT_DIALOG_TITLE,
                                 "El intervalo debe ser un número entero de milisegundos."};
    }
    // Both bounds are accepted: 100 and 60000 pass, 99 and 60001 are refused. The parsed value is
    // compared before it becomes a duration.
    if (*interval < INPUT_WATCH_INTERVAL_MIN_MS || *interval > INPUT_WATCH_INTERVAL_MAX_MS) {
        return ValidationFailure{INPUT_DIALOG_TITLE, range};
    }
    return InputWatchSettings{*read, std::chrono::milliseconds(*interval)};
}

}  // namespace velquor
