/*
 * Accepts a typed pause in two steps: the text must parse as a whole number, which must then lie
 * within the limits, both ends included. So 0 and 60000 pass, and 60001 is refused with both
 * limits named.
 */
#include "procedures/walk_pause.h"

#include <string>

#include "common/numbers.h"

namespace velquor {

Validated<std::chrono::milliseconds> check_pause_ms(std::string_view text) {
    const auto pause = parse_whole_number(text);
    if (!pause) {
        return ValidationFailure{"Pausa", "La pausa debe ser un numero entero."};
    }
    if (*pause < WALK_PAUSE_MIN_MS || *pause > WALK_PAUSE_MAX_MS) {
        return ValidationFailure{"Pausa", "La pausa debe estar entre " +
                                              std::to_string(WALK_PAUSE_MIN_MS) + " y " +
                                              std::to_string(WALK_PAUSE_MAX_MS) + " ms."};
    }
    return std::chrono::milliseconds(*pause);
}

}  // namespace velquor
