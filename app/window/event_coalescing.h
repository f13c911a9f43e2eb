#pragma once
// Which events of one pump pass can be left out because a later event of the same pass overwrites
// the same state. A relay walk against a card that answers at once posts thousands of events a
// second, far more than a window can show one by one; what the user must see is the last current
// relay, counter, mask and status text of each pass, and every log line, cycle and finish event.
//
// A kind listed as overwriting (see event_coalescing.cpp) must stay a pure overwrite in the tab
// that applies it: its effect depends only on its own payload and the state it sets, and it adds
// nothing (no log line, no enabling). Every other kind is applied, in order.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "procedures/events.h"

namespace velquor::app {

// The piece of window state that `event` overwrites completely, as a key (the kind, and for a
// card's mask its row); nothing for an event that must always be applied.
std::optional<std::uint64_t> overwritten_state(const Event& event);

// For each event of one pass, in order, whether it must be applied: false only for an event whose
// state a later event of the same pass overwrites.
std::vector<bool> events_to_apply(const std::deque<Event>& pass);

}  // namespace velquor::app
