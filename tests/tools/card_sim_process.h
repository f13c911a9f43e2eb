#pragma once
// The built velquor-card-sim as a child process of a test: start it, read its lines with bounded
// waits, type commands, stop it. The path of the program comes from the build
// (VELQUOR_CARD_SIM_PROGRAM).

#include <QProcess>
#include <QStringList>

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquor::testing {

class CardSimProcess {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait{5000};

    // descriptor_limit > 0: the program may hold at most that many file descriptors.
    explicit CardSimProcess(const std::vector<std::string>& args, rlim_t descriptor_limit = 0) {
        QStringList arguments;
        for (const std::string& arg : args) {
            arguments << QString::fromStdString(arg);
        }
        process_.setProgram(QStringLiteral(VELQUOR_CARD_SIM_PROGRAM));
        process_.setArguments(arguments);
        if (descriptor_limit > 0) {
            process_.setChildProcessModifier([descriptor_limit] {
                const rlimit limit{descriptor_limit, descriptor_limit};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        process_.start();
        started_ = process_.waitForStarted(static_cast<int>(kWait.count()));
    }
    ~CardSimProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(static_cast<int>(kWait.count()));
        }
    }
    CardSimProcess(const CardSimProcess&) = delete;
    CardSimProcess& operator=(const CardSimProcess&) = delete;

    bool started() const { return started_; }

    // The next line (from those not yet taken) that satisfies match; the lines before it are
    // taken too. Empty when none comes within the wait.
    std::optional<std::string> next_line(const std::function<bool(const std::string&)>& match,
                                         std::chrono::milliseconds wait = kWait) {
        const auto deadline = Clock::now() + wait;
        for (;;) {
            while (taken_ < lines_.size()) {
                const std::string& line = lines_[taken_++];
                if (match(line)) {
                    return line;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || process_.state() == QProcess::NotRunning) {
                collect();
                if (taken_ < lines_.size()) {
                    continue;
                }
                return std::nullopt;
            }
            process_.waitForReadyRead(static_cast<int>(std::min<long long>(left.count(), 100)));
            collect();
        }
    }
    std::optional<std::string> next_line_starting(const std::string& prefix) {
        return next_line([&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
    std::optional<std::string> next_line_containing(const std::string& part) {
        return next_line(
            [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    // What follows "READY " on the READY line; empty when it does not come.
    std::string ready() {
        const auto line = next_line_starting("READY ");
        return line ? line->substr(6) : std::string{};
    }
    std::uint16_t ready_port() {
        const std::string port = ready();
        return port.empty() ? 0 : static_cast<std::uint16_t>(std::stoul(port));
    }

    // Types one command and returns its acknowledgement ("OK ..." or "ERROR ...").
    std::string command(const std::string& line) {
        type(line);
        const auto ack = next_line([](const std::string& text) {
            return text.rfind("OK ", 0) == 0 || text.rfind("ERROR ", 0) == 0;
        });
        return ack.value_or("(no acknowledgement)");
    }
    void type(const std::string& line) {
        process_.write((line + "\n").c_str());
        process_.waitForBytesWritten(static_cast<int>(kWait.count()));
    }
    void close_input() { process_.closeWriteChannel(); }
    void send_signal(int signal) { ::kill(static_cast<pid_t>(process_.processId()), signal); }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

    // True when the program ended on its own (not by a crash or a signal) within the wait.
    bool wait_for_exit() {
        process_.waitForFinished(static_cast<int>(kWait.count()));
        collect();
        return process_.state() == QProcess::NotRunning &&
               process_.exitStatus() == QProcess::NormalExit;
    }
    int exit_code() const { return process_.exitCode(); }
    std::string error_output() { return process_.readAllStandardError().toStdString(); }
    const std::vector<std::string>& lines() {
        collect();
        return lines_;
    }

  private:
    void collect() {
        partial_ += process_.readAllStandardOutput().toStdString();
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
    }

    QProcess process_;
    bool started_ = false;
    std::string partial_;
    std::vector<std::string> lines_;
    std::size_t taken_ = 0;
};

}  // namespace velquor::testing
