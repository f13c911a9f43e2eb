/*
 * Queues reported frames under one mutex until a front end takes them. on_frame stamps each with
 * the event counts of its channels, and take_all hands over the queue together with the loss
 * count, so both describe the same moment.
 */
#include "procedures/frame_recorder.h"

#include <new>
#include <utility>

namespace velquor {

void FrameRecorder::order_after(const PutWatch* events, const PutWatch* side_events) {
    std::lock_guard lock(mutex_);
    events_ = events;
    side_events_ = side_events;
}

void FrameRecorder::on_frame(const FrameView& frame) noexcept {
    try {
        // Built before locking, so other reporters do not wait for it.
        Recorded recorded{TracedFrame::of(frame), 0, 0};
        std::lock_guard lock(mutex_);
        // Counted under the lock, so two links reporting at once are kept in the order counted.
        recorded.events_before = events_ ? events_->put_count() : 0;
        recorded.side_events_before = side_events_ ? side_events_->put_count() : 0;
        kept_.push_back(std::move(recorded));
        // Each call adds one frame, so letting one go restores the bound.
        if (capacity_ != 0 && kept_.size() > capacity_) {
            kept_.pop_front();
            ++dropped_;
        }
    } catch (const std::bad_alloc&) {
        // Unwinding has already released the lock taken in the try block, so locking again cannot
        // deadlock.
        std::lock_guard lock(mutex_);
        ++dropped_;
    }
}

FrameRecorder::Batch FrameRecorder::take_all() {
    Batch batch;
    std::lock_guard lock(mutex_);
    batch.frames.swap(kept_);
    batch.dropped = std::exchange(dropped_, 0);
    return batch;
}

}  // namespace velquor
