#pragma once
// The one way in to a tab's inside from outside the tab, for the tests, the self-test, the
// benchmarks and the window probe; the window's own code (the shell and the tabs) never includes
// it. It reads and sets what a technician sees and sets (each tab's Parts: bound values, shown
// values, widgets), calls the few enabling and layout steps the tests drive directly, reads the
// worker handles and starts a stand-in worker through the shell's start_worker, as the tab's own
// operations start theirs. It writes no handle itself.
//
//   probe(app.rtu).status_var.get()
//   TabProbe::set_sequence_controls(app.rtu, true)
//   TabProbe::worker(app.rtu, RtuWorker::sequence)

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "app/inputs/inputs_tab.h"
#include "app/outputs/outputs_tab.h"
#include "app/rtu/rtu_tab.h"

class QThread;

namespace velquor::app {

enum class RtuWorker { sequence, manual, baud_change, scan, unify };
enum class OutputsWorker { sequence, manual };
enum class InputsWorker { read, command, watch };

class TabProbe {
  public:
    // ---- what the technician sees and sets
    static RtuTabParts& parts(RtuTab& tab) { return tab; }
    static const RtuTabParts& parts(const RtuTab& tab) { return tab; }
    static OutputsTabParts& parts(OutputsTab& tab) { return tab; }
    static const OutputsTabParts& parts(const OutputsTab& tab) { return tab; }
    static InputsTabParts& parts(InputsTab& tab) { return tab; }
    static const InputsTabParts& parts(const InputsTab& tab) { return tab; }

    // ---- the workers: the handle (empty until started), and a stand-in body started into it
    static QThread* worker(const RtuTab& tab, RtuWorker which) { return slot(tab, which); }
    static QThread* worker(const OutputsTab& tab, OutputsWorker which) { return slot(tab, which); }
    static QThread* worker(const InputsTab& tab, InputsWorker which) { return slot(tab, which); }
    static void start_worker(RtuTab& tab, RtuWorker which, std::function<void()> body) {
        tab.host_.start_worker(slot(tab, which), std::move(body));
    }
    static void start_worker(OutputsTab& tab, OutputsWorker which, std::function<void()> body) {
        tab.host_.start_worker(slot(tab, which), std::move(body));
    }
    static void start_worker(InputsTab& tab, InputsWorker which, std::function<void()> body) {
        tab.host_.start_worker(slot(tab, which), std::move(body));
    }

    // ---- the RTU tab's enabling rules and log
    static void set_sequence_controls(RtuTab& tab, bool running) {
        tab._set_sequence_controls(running);
    }
    static void set_manual_controls(RtuTab& tab, bool wanted) { tab._set_manual_controls(wanted); }
    static void set_baud_change_controls(RtuTab& tab, bool running) {
        tab._set_baud_change_controls(running);
    }
    static void refresh_card_buttons(RtuTab& tab, int index) { tab._refresh_card_buttons(index); }
    static void append_log(RtuTab& tab, const QString& text) { tab._append_log(text); }
    // Narrows what the tab's next bus scans try to `ids` and sets their margin: a quick scan of a
    // few IDs, with room for a loaded machine. The window itself tries every ID with the usual
    // margin.
    static void set_scan_scope(RtuTab& tab, std::vector<int> ids, int margin_ms) {
        tab.scan_ids_ = std::move(ids);
        tab.scan_margin_ms_ = margin_ms;
    }

    // ---- the Ethernet outputs tab: what a change of its choices sets off, enabling and log
    static void network_selection_changed(OutputsTab& tab) { tab._network_selection_changed(); }
    static void command_selection_changed(OutputsTab& tab) { tab._command_selection_changed(); }
    static void toggle_advanced_command(OutputsTab& tab) { tab._toggle_advanced_command(); }
    static void set_tcp_sequence_controls(OutputsTab& tab, bool running) {
        tab._set_tcp_sequence_controls(running);
    }
    static void set_tcp_manual_controls(OutputsTab& tab, bool enabled) {
        tab._set_tcp_manual_controls(enabled);
    }
    static void refresh_tcp_buttons(OutputsTab& tab) { tab._refresh_tcp_buttons(); }
    static void append_tcp_log(OutputsTab& tab, const QString& text) { tab._append_tcp_log(text); }
    // Puts `start` in place of the real start of every manual action (the self-test's recorder).
    static void replace_manual_command_start(OutputsTab& tab,
                                             OutputsTab::ManualCommandStart start) {
        tab._start_tcp_manual_command = std::move(start);
    }

    // ---- the Ethernet inputs tab
    static void input_protocol_changed(InputsTab& tab) { tab._input_protocol_changed(); }
    static void toggle_input_advanced_command(InputsTab& tab) {
        tab._toggle_input_advanced_command();
    }
    static void input_command_selection_changed(InputsTab& tab) {
        tab._input_command_selection_changed();
    }
    static void set_input_command_controls(InputsTab& tab, bool enabled) {
        tab._set_input_command_controls(enabled);
    }
    static void set_input_mask(InputsTab& tab, int mask) { tab._set_input_mask(mask); }
    // The typed destination, validated as a read would validate it (a refusal shows its dialog).
    static std::optional<InputConnectionSettings> input_connection_settings(InputsTab& tab) {
        return tab._input_connection_settings();
    }
    // The real start of a text command, whichever start is in place.
    static void start_input_text_command(InputsTab& tab, const QString& command) {
        tab.start_input_text_command(command);
    }
    // Puts `start` in place of the real start of every text command (the self-test's recorder).
    static void replace_text_command_start(InputsTab& tab, InputsTab::TextCommandStart start) {
        tab._start_input_text_command = std::move(start);
    }

  private:
    static QThread*& slot(RtuTab& tab, RtuWorker which) {
        switch (which) {
            case RtuWorker::sequence:
                return tab.sequence_thread;
            case RtuWorker::manual:
                return tab.manual_thread;
            case RtuWorker::scan:
                return tab.scan_thread;
            case RtuWorker::unify:
                return tab.unify_thread;
            case RtuWorker::baud_change:
                break;
        }
        return tab.baud_change_thread;
    }
    static QThread* slot(const RtuTab& tab, RtuWorker which) {
        return slot(const_cast<RtuTab&>(tab), which);
    }
    static QThread*& slot(OutputsTab& tab, OutputsWorker which) {
        return which == OutputsWorker::sequence ? tab.tcp_sequence_thread : tab.tcp_manual_thread;
    }
    static QThread* slot(const OutputsTab& tab, OutputsWorker which) {
        return slot(const_cast<OutputsTab&>(tab), which);
    }
    static QThread*& slot(InputsTab& tab, InputsWorker which) {
        switch (which) {
            case InputsWorker::read:
                return tab.input_read_thread;
            case InputsWorker::watch:
                return tab.input_watch_thread;
            case InputsWorker::command:
                break;
        }
        return tab.input_command_thread;
    }
    static QThread* slot(const InputsTab& tab, InputsWorker which) {
        return slot(const_cast<InputsTab&>(tab), which);
    }
};

// What the technician sees and sets on `tab`: probe(app.rtu).status_var.
template <typename T>
auto& probe(T& tab) {
    return TabProbe::parts(tab);
}

}  // namespace velquor::app
