// The frames of --trace, shown among the events by Output.
#include <QDateTime>

#include "cli/json_line.h"
#include "cli/output.h"
#include "net/frame_meaning.h"
#include "procedures/frame_lines.h"

namespace velquor::cli {

std::string frame_json(const TracedFrame& frame, std::string_view time,
                       std::string_view frame_time) {
    const FrameLine line = describe_frame(frame);
    JsonLine json;
    json.add("event", "frame")
        .add("time", time)
        .add("frame_time", frame_time)
        .add("link", frame_link_name(frame.link))
        .add("kind", frame_kind_name(frame.kind))
        .add("bytes", hex_dump(frame.bytes));
    // Added only for frames of the text link, so an object for any other link has no "text" key at
    // all, not an empty one.
    if (frame.link == FrameLink::text) {
        json.add("text", line.bytes);
    }
    json.add("meaning", line.meaning);
    return json.str();
}

void Output::trace_frames() {
    recorder_ = std::make_unique<FrameRecorder>();
    tap_.attach(recorder_.get());
}

void Output::order_frames_after(const EventChannel& events, const PutWatch* side) {
    if (recorder_) {
        // This has to run before order_after: the frames still held carry counts taken against the
        // earlier worker's channels, which would mean nothing beside the counters set below.
        show_frames(true);
        recorder_->order_after(&events, side);
        // What the channels held so far was shown (an earlier worker's events on the same
        // channel): the frames from now on are counted from here.
        events_shown_ = events.put_count();
        side_events_shown_ = side != nullptr ? side->put_count() : 0;
    }
}

void Output::side_event_shown() {
    // Frames go out before the counter moves: with 2 side events shown, a frame whose
    // side_events_before is 2 is written now, while one with 3 waits for a later call.
    show_frames(false);
    ++side_events_shown_;
}

void Output::show_frames(bool all) {
    if (!recorder_) {
        return;
    }
    for (FrameRecorder::Recorded& recorded : recorder_->take_all().frames) {
        frames_.push_back(std::move(recorded));
    }
    while (!frames_.empty()) {
        const FrameRecorder::Recorded& next = frames_.front();
        // The frame at the front holds back those behind it, so frames keep their recorded order.
        // Both counts must be reached: with 4 events shown, a frame with events_before 5 stays
        // queued unless `all` is set.
        if (!all &&
            (next.events_before > events_shown_ || next.side_events_before > side_events_shown_)) {
            return;
        }
        if (json_) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                next.frame.time.time_since_epoch())
                                .count();
            write_out(frame_json(next.frame, now(),
                                 moment_text(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC))) +
                      "\n");
        } else {
            // The progress line shares err_ with the frame, so it is taken off first and drawn
            // again below it.
            clear_progress();
            std::fputs((describe_frame(next.frame).text() + "\n").c_str(), err_);
            std::fflush(err_);
            draw_progress();
        }
        frames_.pop_front();
    }
}

}  // namespace velquor::cli
