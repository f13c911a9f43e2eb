#pragma once
// What velquor-cli writes. In text mode: the log entries the window would show, time-stamped, on
// standard output, and a progress line on standard error when that is a terminal. In JSON mode:
// one object per line for every event the workers post, and always a last "result" line; every
// line carries the moment it was written in "time".
//
// A write to standard output that fails (the reader of a pipe went away, the terminal hung up)
// ends the output: nothing more is written there, and the owner hears of it once, to stop the work
// as a stop button would. Failed writes to standard error are let go.

#include <QDateTime>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "common/frame_trace.h"
#include "procedures/event_channel.h"
#include "procedures/events.h"
#include "procedures/frame_recorder.h"
#include "procedures/validation.h"

namespace velquor::cli {

// The event as one JSON object: "event" holds its kind, "time" the moment given, then its payload
// under the names the program gives them; a payload of one value is "value".
std::string event_json(const Event& event, std::string_view time);
std::string event_json(const ScanEvent& event, std::string_view time);
std::string event_json(const UnifyEvent& event, std::string_view time);
std::string event_json(const InputWatchEvent& event, std::string_view time);
// A traced frame: "event" "frame", "time" the moment given, "frame_time" when it crossed the wire
// (in the same form), then "link", "kind", "bytes" (hex dump), "text" (the text protocol's line,
// escaped) and "meaning".
std::string frame_json(const TracedFrame& frame, std::string_view time,
                       std::string_view frame_time);

// The moment as every JSON line carries it: ISO 8601 local time with milliseconds and the offset
// from UTC, "2025-03-14T09:26:53.589+01:00".
std::string json_timestamp(const QDateTime& moment);

class Output {
  public:
    // `out_closed` is called once, on the first failed write to `out`. `progress` says how the
    // progress line is drawn on `err`, if at all.
    Output(bool json, std::FILE* out, std::FILE* err, ProgressLine progress,
           std::function<void()> out_closed = {});
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool json() const { return json_; }

    // From now on the frames of every order are shown (--trace): on standard error in text mode,
    // as "frame" lines among the events in JSON mode. Call it before an order starts.
    void trace_frames();
    // Where an order's links report their frames: nullptr unless the frames are traced.
    const FrameTap* frame_tap() const { return recorder_ ? &tap_ : nullptr; }
    // The channels of the worker about to run, whose events the frames are shown among, each frame
    // after the events that came before it: the main one, and the worker's own (a scan's, a
    // unification's, a watch's) when it has one. The frames of an earlier worker are shown first.
    void order_frames_after(const EventChannel& events, const PutWatch* side = nullptr);

    // A log entry that no event carries (the start of a walk): text mode only.
    void entry(const std::string& text);
    // One worker event, as it is taken off the channel.
    void event(const Event& event);
    void event(const ScanEvent& event);
    void event(const UnifyEvent& event);
    void event(const InputWatchEvent& event);
    // The refusal of the command line or of a value: standard error, or a JSON line.
    void rejected(const ValidationFailure& failure);
    // A question the window would ask; the command line needs an explicit option instead.
    void confirmation_required(const std::string& title, const std::string& text,
                               const std::string& how_to_confirm);
    // The walk's report was saved, with its verdict: a log entry, or a JSON line.
    void report_saved(const std::string& path, const std::string& verdict);
    // The walk's report could not be saved: standard error, or a JSON line.
    void report_failed(const std::string& text);
    // The end: the JSON result line; in text mode the progress line is cleared.
    void result(int exit_code);

  private:
    // Shows the frames that came before the next event of each channel, or all of them.
    void show_frames(bool all);
    // A side channel's event is about to be shown.
    void side_event_shown();
    void write_out(const std::string& text);
    std::string now() const;
    // A moment given in UTC, as json_timestamp shows it in local time.
    std::string moment_text(const QDateTime& utc) const;
    void print_entry(const std::string& text);
    void update_progress(const Event& event);
    void draw_progress();
    void clear_progress();

    bool json_;
    std::FILE* out_;
    std::FILE* err_;
    ProgressLine progress_;
    std::size_t progress_width_ = 0;  // of the line shown last, for blanks over it
    std::function<void()> on_out_closed_;
    bool out_closed_ = false;
    bool progress_shown_ = false;
    std::string status_;
    std::string current_;
    std::string counters_;
    std::int64_t successful_ = 0, cycles_ = 0, errors_ = 0;
    FrameTap tap_;
    std::unique_ptr<FrameRecorder> recorder_;
    std::deque<FrameRecorder::Recorded> frames_;  // taken from the recorder, not shown yet
    std::uint64_t events_shown_ = 0, side_events_shown_ = 0;
    mutable qint64 offset_second_ = -1;  // the second utc_offset_s_ was taken in
    mutable int utc_offset_s_ = 0;
};

}  // namespace velquor::cli
