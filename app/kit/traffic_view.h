#pragma once
// The window's traffic views: one for the RTU bus, one for the Ethernet tabs. Each side has a
// TrafficTrace, which the window owns: the tap that side's links report to, and a bounded recorder
// attached to it only while the technician has the view open, so a closed view costs the links
// one load and one branch per frame. The pump hands each open view what was recorded since its
// last pass, in one batch; a frozen view takes nothing, and the recorder keeps the newest frames
// meanwhile.
//
// TrafficView is the widget beside a log: a "Tráfico" check box that opens it, and below, while
// open, "Congelar", "Guardar registro…" and the frames one per line, monospace, newest at the
// bottom, the last KEPT_FRAMES of them.

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>

#include "common/frame_trace.h"
#include "procedures/frame_recorder.h"

class QCheckBox;
class QPushButton;

namespace velquor::app {

class LogPane;
class TrafficView;

class TrafficTrace {
  public:
    // The frames a view shows, and the frames its recorder keeps between two passes.
    static constexpr std::size_t KEPT_FRAMES = 2000;

    TrafficTrace() = default;
    TrafficTrace(const TrafficTrace&) = delete;
    TrafficTrace& operator=(const TrafficTrace&) = delete;
    ~TrafficTrace() { tap_.attach(nullptr); }

    // Where this side's links report; handed to them whether or not the view is open.
    const FrameTap* tap() const { return &tap_; }
    bool recording() const { return tap_.attached(); }

    // The view that shows this side's frames; it opens and closes the recording.
    void show_in(TrafficView* view) { view_ = view; }
    // Recording from now on, or not: nothing recorded before is shown after.
    void set_recording(bool on);
    // One pass of the pump: what was recorded since the last one, to the view.
    void take_pass();

  private:
    FrameTap tap_;
    FrameRecorder recorder_{KEPT_FRAMES};
    QPointer<TrafficView> view_;
};

class TrafficView : public QWidget {
  public:
    TrafficView(QWidget* parent, TrafficTrace& trace);

    // The check box that opens the view, and what the open view holds.
    QCheckBox* toggle = nullptr;
    QWidget* body = nullptr;
    QCheckBox* freeze_check = nullptr;
    QPushButton* save_button = nullptr;
    LogPane* pane = nullptr;

    bool frozen() const;
    // Adds a pass's frames at the bottom and lets the oldest go past KEPT_FRAMES lines; the pane
    // counts both what it let go and what the recorder did, for a saved copy to say.
    void show_frames(const FrameRecorder::Batch& batch);
    // What "Guardar registro…" does, from the button or the pane's menu.
    void on_save_requested(std::function<void()> save);

  private:
    void _set_open(bool open);

    TrafficTrace& trace_;
};

}  // namespace velquor::app
