#pragma once
// The one road from workers to the window: an unbounded first-in-first-out queue. Any thread puts
// and a put never waits for the window; only the UI thread takes.

#include <deque>
#include <mutex>
#include <optional>

#include "procedures/events.h"

namespace velquor {

class EventChannel {
  public:
    void put(Event event);
    // The oldest event, or nothing when the channel is empty; never waits.
    std::optional<Event> try_take();
    // Everything queued, oldest first, in one step: what a later put adds waits for the next take.
    std::deque<Event> take_all();
    bool empty() const;

  private:
    mutable std::mutex mutex_;
    std::deque<Event> queue_;
};

}  // namespace velquor
