#pragma once
// A window built for one test: fake port names, an opener that refuses (or a fake port the test
// hands in), the brand pictures of the source tree, and every dialog recorded instead of shown
// (a question of where to save a file is answered with `save_answer`: cancelled unless set).

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/kit/app_options.h"
#include "app/window/communication_tester_app.h"
#include "app/window/shell_probe.h"
#include "app/window/tab_probe.h"
#include "common/errors.h"

namespace velquor::app::testing {

// The protocol choices as the Ethernet tabs' combo boxes show them.
inline const QString MODBUS = QStringLiteral("Modbus TCP");
inline const QString TEXT = QStringLiteral("TCP de texto");

struct RecordedDialog {
    DialogKind kind;
    QString title;
    QString text;
};

struct RecordedFileQuestion {
    QString title;
    QString proposed;
    QString filter;
};

// Runs the event loop until `done` holds or `timeout_ms` pass; deferred deletions run too.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A log pane's lines, without the empty position after the last line break.
inline QStringList pane_lines(const QPlainTextEdit* pane) {
    QStringList lines = pane->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The last entry's text, without its time stamp; the stamp itself must be [HH:MM:SS].
inline QString last_entry(const QPlainTextEdit* pane) {
    const QStringList lines = pane_lines(pane);
    if (lines.isEmpty()) {
        return {};
    }
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] )"));
    QString line = lines.last();
    if (!stamp.match(line).hasMatch()) {
        return QStringLiteral("<no time stamp> ") + line;
    }
    return line.mid(11);
}

// Lets the loop run for `ms` (for "nothing happens meanwhile" checks; always bounded).
inline void run_for(int ms) {
    wait_until([] { return false; }, ms);
}

inline AppOptions test_options(std::shared_ptr<std::vector<std::string>> ports = nullptr) {
    if (!ports) {
        ports = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"COM3"});
    }
    AppOptions options;
    options.serial_available = true;
    options.list_ports = [ports] { return *ports; };
    options.open_port = [](const std::string& name, int) -> std::unique_ptr<rtu::SerialPort> {
        throw SerialPortError("no serial device is opened in tests: " + name);
    };
    options.resource_folder = QStringLiteral(VELQUOR_TEST_RESOURCES);
    options.screen_size = [] { return QSize(1920, 1080); };
    return options;
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_calls_off_ui_thread_at_start = CommunicationTesterApp::host_calls_off_ui_thread();
        make_app(test_options());
    }

    void TearDown() override {
        app.reset();
        delete root.data();
        // Every worker has ended with the window: none of them may have asked the shell for
        // anything from its own thread.
        EXPECT_EQ(CommunicationTesterApp::host_calls_off_ui_thread(),
                  host_calls_off_ui_thread_at_start)
            << "a worker called the window's TabHost from its own thread";
    }

    void make_app(AppOptions options) {
        app.reset();
        delete root.data();
        root = new QWidget();
        app = std::make_unique<CommunicationTesterApp>(root.data(), std::move(options));
        app->dialog = [this](DialogKind kind, const QString& title, const QString& text) {
            dialogs.push_back({kind, title, text});
            return true;
        };
        app->save_file_name = [this](const QString& title, const QString& proposed,
                                     const QString& filter) {
            file_questions.push_back({title, proposed, filter});
            return save_answer;
        };
        app->report_fields = [this](const QString& title, const std::vector<int>& card_ids) {
            report_field_questions.push_back({title, card_ids});
            return report_fields_answer;
        };
    }

    // Shows the window and lets it lay itself out.
    void show_window() {
        root->show();
        wait_until([this] { return root->isVisible(); });
        run_for(50);
    }

    QPointer<QWidget> root;
    std::unique_ptr<CommunicationTesterApp> app;
    std::vector<RecordedDialog> dialogs;
    std::vector<RecordedFileQuestion> file_questions;
    QString save_answer;
    // The report form's questions (its title and the cards it asked a serial for) and its answer:
    // by default every field left empty.
    std::vector<std::pair<QString, std::vector<int>>> report_field_questions;
    std::optional<ReportFieldsInput> report_fields_answer = ReportFieldsInput{};
    std::int64_t host_calls_off_ui_thread_at_start = 0;
};

}  // namespace velquor::app::testing
