#pragma once
// What a tab may ask of the window that holds it. A tab owns its widgets, bound values, enabling
// rules and operations; everything shared between tabs (the dialog seam, the worker threads, the
// event channel, the stop signals, the close request, the serial port, the logs' writing) stays
// with the window and is reached only through here, so no tab depends on another tab or on the
// window's own fields.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/kit/app_options.h"
#include "net/request_abort.h"
#include "procedures/event_channel.h"
#include "procedures/report_fields.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"

class QThread;

namespace velquor::app {

class LogPane;
class TrafficTrace;

class TabHost {
  public:
    // Modal messages, through the window's one replaceable seam.
    virtual void show_error(const QString& title, const QString& text) = 0;
    virtual void show_info(const QString& title, const QString& text) = 0;
    // True for yes. "No" is the default answer: Return alone starts nothing.
    virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
    // Where to save a document the user asked for, proposed as `file_name` in the folder the user
    // saved in last (this session), else the user's documents: the path chosen, or an empty text
    // when the user cancelled. `filter` is the dialog's, "Texto (*.txt)".
    virtual QString ask_save_file_name(const QString& title, const QString& file_name,
                                       const QString& filter) = 0;
    // Who and what a report is for, for the walk's cards `card_ids`: what the user typed, or
    // nothing when the user cancelled.
    virtual std::optional<ReportFieldsInput> ask_report_fields(
        const std::vector<int>& card_ids) = 0;

    // Starts `body` on a new worker thread and makes `handle` refer to it. The window owns the
    // thread and waits for it before it goes away; the tab keeps the handle to test it.
    virtual void start_worker(QThread*& handle, std::function<void()> body) = 0;
    // Whether the thread of `handle` is still running (false for no handle). Once it has ended,
    // everything its worker did is visible to the UI thread.
    virtual bool worker_alive(const QThread* handle) const = 0;

    // The channel every worker posts to.
    virtual EventChannel& events() = 0;
    // The bus scan's own channel; the pump takes it with the other.
    virtual ScanEventChannel& scan_events() = 0;
    // The channel of bringing the bus to one rate; the pump takes it with the others too.
    virtual UnifyEventChannel& unify_events() = 0;
    // The channel of reading the inputs continuously; the pump takes it with the others too.
    virtual InputWatchEventChannel& input_watch_events() = 0;
    // The stop signals of the RTU and of the Ethernet relay walk.
    virtual StopSignal& stop_event() = 0;
    virtual StopSignal& tcp_stop_event() = 0;
    // Requested by the close request: cuts the Ethernet requests of the workers that have no stop
    // signal (manual actions, input reads and queries), whatever their time-out.
    virtual const RequestAbort& close_abort() const = 0;
    // True from the first close request on: nothing may start device traffic any more. Every
    // start operation returns at once, silently, and enabling rules ask may_enable_traffic().
    virtual bool closing() const = 0;
    // Whether a control that starts device traffic may be enabled: as wanted, but never once the
    // window is closing, so a worker's finish event cannot open the way to new traffic.
    bool may_enable_traffic(bool wanted) const { return wanted && !closing(); }

    // The one serial port, shared by the RTU workers.
    virtual SharedSerialPort& serial() = 0;

    // The frame traces of the RTU bus (the port reports to it) and of the Ethernet tabs (their
    // settings records name its tap).
    virtual TrafficTrace& rtu_traffic() = 0;
    virtual TrafficTrace& ethernet_traffic() = 0;

    // Appends one time-stamped entry to a log pane, keeping the pane within its line limit.
    virtual void append_to_pane(LogPane* pane, const QString& text) = 0;

    // What the window was built with (serial component, port list, resource folder...).
    virtual const AppOptions& options() const = 0;

  protected:
    ~TabHost() = default;
};

}  // namespace velquor::app
