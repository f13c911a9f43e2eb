#pragma once
// Runs the built velquor-cli as its own process, as a script would, and collects its exit status
// and output. Every wait is bounded.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace velquor::testing {

struct CliResult {
    int exit_code = -1;
    std::string out;
    std::string err;

    std::vector<std::string> out_lines() const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < out.size()) {
            auto end = out.find('\n', start);
            if (end == std::string::npos) {
                end = out.size();
            }
            lines.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // Every line of standard output as a JSON object; a test failure for a line that is not one.
    std::vector<QJsonObject> json_lines() const {
        std::vector<QJsonObject> objects;
        for (const auto& line : out_lines()) {
            QJsonParseError error{};
            const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << "not JSON: " << line;
            EXPECT_TRUE(doc.isObject()) << line;
            objects.push_back(doc.object());
        }
        return objects;
    }
};

inline std::ostream& operator<<(std::ostream& os, const CliResult& r) {
    return os << "exit " << r.exit_code << "\n--- stdout\n" << r.out << "--- stderr\n" << r.err;
}

class CliProcess {
  public:
    // `program`: another copy of velquor-cli than the one built (an installed layout).
    explicit CliProcess(const std::vector<std::string>& args,
                        const std::string& program = VELQUOR_CLI_PATH) {
        QStringList list;
        for (const auto& a : args) {
            list << QString::fromStdString(a);
        }
        process_.start(QString::fromStdString(program), list);
        EXPECT_TRUE(process_.waitForStarted(10000)) << "velquor-cli did not start";
    }
    ~CliProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }

    CliResult finish(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const bool ended = process_.waitForFinished(static_cast<int>(limit.count()));
        EXPECT_TRUE(ended) << "velquor-cli did not end in time";
        if (!ended) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        CliResult r;
        r.exit_code = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        r.out = process_.readAllStandardOutput().toStdString();
        r.err = process_.readAllStandardError().toStdString();
        return r;
    }

  private:
    QProcess process_;
};

inline CliResult run_cli(const std::vector<std::string>& args,
                         std::chrono::milliseconds limit = std::chrono::seconds(30),
                         const std::string& program = VELQUOR_CLI_PATH) {
    CliProcess process(args, program);
    return process.finish(limit);
}

}  // namespace velquor::testing
