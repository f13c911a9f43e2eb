#pragma once
// The pause after each relay of a walk: one rule for the walk on the RS-485 bus and the walk over
// Ethernet, read by both tabs' fields and spin boxes and by the command line's --pause-ms.

#include <chrono>
#include <string_view>

#include "procedures/validation.h"

namespace velquor {

inline constexpr int WALK_PAUSE_DEFAULT_MS = 500;
inline constexpr int WALK_PAUSE_MIN_MS = 0;
inline constexpr int WALK_PAUSE_MAX_MS = 60000;

// The pause per relay in whole milliseconds, WALK_PAUSE_MIN_MS to WALK_PAUSE_MAX_MS; refused under
// the title "Pausa".
Validated<std::chrono::milliseconds> check_pause_ms(std::string_view text);

}  // namespace velquor
