#pragma once
// The one road from workers to the window: an unbounded first-in-first-out queue. Any thread puts
// and a put never waits for the window; only the UI thread takes.

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "procedures/events.h"

namespace velquor {

template <typename E>
class BasicEventChannel {
  public:
    void put(E event) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
    }
    // The oldest event, or nothing when the channel is empty; never waits.
    std::optional<E> try_take() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            return std::nullopt;
        }
        E event = std::move(queue_.front());
        queue_.pop_front();
        return event;
    }
    // Everything queued, oldest first, in one step: what a later put adds waits for the next take.
    std::deque<E> take_all() {
        std::deque<E> taken;
        std::lock_guard lock(mutex_);
        taken.swap(queue_);
        return taken;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return queue_.empty();
    }

  private:
    mutable std::mutex mutex_;
    std::deque<E> queue_;
};

using EventChannel = BasicEventChannel<Event>;
// The bus scan's own events, until the RTU tab shows a scan and they join Event.
using ScanEventChannel = BasicEventChannel<ScanEvent>;

}  // namespace velquor
