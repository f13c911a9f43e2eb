/*
 * Each operation holds the mutex for its whole body, so puts and takes from different threads
 * never overlap; events join at the back and leave from the front, which keeps their order of
 * arrival.
 */
#include "procedures/event_channel.h"

#include <utility>

namespace velquor {

void EventChannel::put(Event event) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
}

std::optional<Event> EventChannel::try_take() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return std::nullopt;
    }
    Event event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

std::deque<Event> EventChannel::take_all() {
    std::deque<Event> taken;
    std::lock_guard lock(mutex_);
    taken.swap(queue_);
    return taken;
}

bool EventChannel::empty() const {
    std::lock_guard lock(mutex_);
    return queue_.empty();
}

}  // namespace velquor
