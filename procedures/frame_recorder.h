#pragma once
// Keeps the frames a FrameTap reports until a front end takes them: the window's pump once per
// pass, the command line between the events it shows. Any thread reports, one thread takes.
//
// Bounded when asked: past `capacity` frames the oldest are let go and counted, so a front end
// that falls behind a pause-0 walk keeps flat memory and can say how many it never showed.
//
// Each frame is noted with how many events the channels it is ordered against had been given
// when it came (BasicEventChannel::put_count): it belongs after exactly those events, so a front
// end that shows both can show them in the order they happened.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "common/frame_trace.h"
#include "procedures/event_channel.h"

namespace velquor {

class FrameRecorder final : public FrameObserver {
  public:
    struct Recorded {
        TracedFrame frame;
        std::uint64_t events_before = 0;       // of the channel given to order_after
        std::uint64_t side_events_before = 0;  // of the side channel given, if any
    };

    struct Batch {
        std::deque<Recorded> frames;  // oldest first
        std::uint64_t dropped = 0;    // let go since the last take, for the bound
    };

    // capacity 0: no bound.
    explicit FrameRecorder(std::size_t capacity = 0) : capacity_(capacity) {}

    // The channels the frames from now on are ordered against: the main one and the one of the
    // operation's own events (the scan's, for one), if any. Call it before the workers that report
    // start.
    void order_after(const PutWatch* events, const PutWatch* side_events = nullptr);

    void on_frame(const FrameView& frame) noexcept override;

    // Everything kept, oldest first, in one step.
    Batch take_all();

  private:
    const std::size_t capacity_;
    const PutWatch* events_ = nullptr;
    const PutWatch* side_events_ = nullptr;
    std::mutex mutex_;
    std::deque<Recorded> kept_;
    std::uint64_t dropped_ = 0;
};

}  // namespace velquor
