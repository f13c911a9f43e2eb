#pragma once
// The self-test: builds the complete window, fully transparent, drives the controls of its tabs
// through the same operations their events call, compares what it sees with fixed expectations
// and writes a JSON report. The two operations that would start a text command on a device are
// replaced by recorders first, so no device is ever contacted. Everything runs on the calling
// (main) thread; no main loop is entered.

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace velquor::app {
class CommunicationTesterApp;
}

namespace velquor::communication_selftest {

inline constexpr char CHECKS_TEXT[] =
    "RTU outputs; Ethernet relay outputs; Ethernet digital inputs; input TCP command combobox "
    "and send preview; protocol port defaults; input-state display; no device contact during UI "
    "self-test; logos";

// Exit statuses: every check passed; a check or the window failed (the report says which); the
// report itself could not be written (then there is no report).
inline constexpr int RESULT_PASSED = 0;
inline constexpr int RESULT_FAILED = 1;
inline constexpr int RESULT_NO_REPORT = 2;

// Builds the application object on the given window; the self-test owns and destroys both.
using AppFactory = std::function<std::unique_ptr<app::CommunicationTesterApp>(QWidget* root)>;

// One whole run, report written to `report_path` (missing folders are created). Creates the GUI
// application object when none exists yet; without a reachable display that fails like any check.
int run(const AppFactory& make_app, const QString& report_path);

}  // namespace velquor::communication_selftest
