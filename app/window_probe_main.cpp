// A probe of the real window for documentation and measurements, never for a technician: it
// builds the window exactly as the program does, except that the port list is a fixed pair of
// Windows-style names and no port is ever opened, and then
//   --screenshot FILE [--rows N]  saves a picture of the window with N card rows (default 1);
//   --first-pass                  prints the wall-clock time at which the first pump pass ran;
//   --idle                        just keeps the window open (for CPU measurements).
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "app/app_options.h"
#include "app/communication_tester_app.h"
#include "common/errors.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    const auto value_after = [&args](const QString& flag, const QString& fallback) {
        const qsizetype at = args.indexOf(flag);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };

    velquor::app::AppOptions options = velquor::app::program_options();
    options.list_ports = [] { return std::vector<std::string>{"COM3", "COM4"}; };
    options.open_port = [](const std::string&, int) -> std::unique_ptr<velquor::rtu::SerialPort> {
        throw velquor::SerialPortError("the window probe opens no port");
    };

    auto* window = new QWidget();
    velquor::app::CommunicationTesterApp app(window, options);
    window->show();

    if (args.contains(QStringLiteral("--first-pass"))) {
        // The first pass applies whatever is queued; a status text queued now marks it.
        app.status_var.watch([](const QString& text) {
            if (text == QStringLiteral("probe")) {
                std::printf("first-pass-epoch-ms %lld\n",
                            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stdout);
                QTimer::singleShot(0, [] { QApplication::exit(0); });
            }
        });
        app.events.put(velquor::ev::Status{"probe"});
        return application.exec();
    }

    if (args.contains(QStringLiteral("--screenshot"))) {
        const QString file =
            value_after(QStringLiteral("--screenshot"), QStringLiteral("window.png"));
        const int rows = value_after(QStringLiteral("--rows"), QStringLiteral("1")).toInt();
        for (int i = 1; i < rows; ++i) {
            app.add_rtu_card(false);
        }
        // Let the window map, lay out and paint before it is photographed.
        QTimer::singleShot(1500, [&] {
            const bool saved = window->grab().save(file);
            std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
            QApplication::exit(saved ? 0 : 1);
        });
        return application.exec();
    }

    return application.exec();
}
