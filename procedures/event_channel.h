#pragma once
// The one road from workers to the window: an unbounded first-in-first-out queue. Any thread puts
// and a put never waits for the window; only the UI thread takes. The window looks at it on its
// timer; the command line sleeps until a put wakes it (on_put).

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "procedures/events.h"

namespace velquor {

// How a taker that sleeps until there is something to take learns of a put.
class PutWatch {
  public:
    // `wake` is called after every put, on the putting thread, outside the channel's lock; empty:
    // nothing is called. Set it before another thread may put, and clear it only once none does.
    void on_put(std::function<void()> wake) { wake_ = std::move(wake); }
    // How many events were ever put. Something noted beside the channel at a given count (a traced
    // frame) belongs after exactly that many of its events.
    std::uint64_t put_count() const { return puts_.load(std::memory_order_acquire); }

  protected:
    void count_put() { puts_.fetch_add(1, std::memory_order_release); }
    // Asked under the channel's lock, so that a channel nobody watches is not touched after its
    // lock is released: whoever takes the last event may destroy it then.
    bool watched() const { return static_cast<bool>(wake_); }
    void wake() const { wake_(); }

  private:
    std::function<void()> wake_;
    std::atomic<std::uint64_t> puts_{0};
};

template <typename E>
class BasicEventChannel : public PutWatch {
  public:
    void put(E event) {
        bool watched = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(event));
            count_put();
            watched = this->watched();
        }
        if (watched) {
            wake();
        }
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
// Those of bringing the bus to one rate, likewise.
using UnifyEventChannel = BasicEventChannel<UnifyEvent>;
// Those of reading the inputs continuously, likewise.
using InputWatchEventChannel = BasicEventChannel<InputWatchEvent>;

}  // namespace velquor
