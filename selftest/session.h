#pragma once
// The pieces of one self-test run that the checks share: the window under test, the two
// recorders that stand in for the operations that would contact a device, the dialogs the run
// caused, and how a check reports a failed expectation.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "selftest/communication_selftest.h"

class QWidget;

namespace velquor::communication_selftest {

// One call of the outputs tab's text-command start, as the recorder received it.
struct OutputsCall {
    QString action;
    std::optional<int> bit;
    std::optional<QString> command;
};

struct Session {
    app::CommunicationTesterApp& app;
    QWidget& root;
    std::vector<OutputsCall> outputs_recorder;
    std::vector<QString> inputs_recorder;
    // "title: text" of every modal message the run caused; none is ever shown.
    QStringList dialogs;
};

// A failed expectation; the text says what was compared, what was expected and what was seen.
class CheckFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Check {
    int step;
    // Names the check in a failure's diagnostic.
    QString what;
    std::function<void(Session&)> body;
};

// The self-test's checks, in order.
std::vector<Check> standard_checks();

// `run` with the given checks in place of the standard ones: the same window, report and exit
// statuses. A check that fails or raises ends the run there.
int run_checks(const AppFactory& make_app, const QString& report_path,
               const std::vector<Check>& checks);

// Lets the window apply everything pending (events, layout, geometry, showing) without entering
// a main loop.
void process_pending_ui_work();

}  // namespace velquor::communication_selftest
