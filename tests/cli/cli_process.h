/*
 * Starts the program in one of two ways and hands back plain result structs. CliProcess drives it
 * through QProcess, and run_cli is its start and finish in one call. run_cli_closing_output_after
 * uses posix_spawn and a raw pipe instead, because it must decide when the reading end closes and
 * which signal state the program inherits. The checks in these helpers are EXPECTs or
 * ADD_FAILUREs, which mark the running test as failed but do not stop it, so callers still assert
 * the exit status or the number of lines before they index into them.
 */
#pragma once
// Runs the built velquor-cli as its own process, as a script would, and collects its exit status
// and output. Every wait is bounded.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/signals.h"

namespace velquor::testing {

struct CliResult {
    // Stays -1 when the program was killed or crashed; a real exit status is 0 to 255, so the two
    // cannot be confused.
    int exit_code = -1;
    std::string out;
    std::string err;

    // Splits on '\n' and keeps empty lines inside the output: "a\n\nb\n" gives "a", "" and "b".
    // The final newline adds no empty line, and empty output gives no lines.
    std::vector<std::string> out_lines() const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < out.size()) {
            auto end = out.find('\n', start);
            if (end == std::string::npos) {
                // A last line without its newline still counts; start then becomes size + 1, which
                // ends the loop.
                end = out.size();
            }
            lines.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // Every line of standard output as a JSON object, as written; a test failure for a line that
    // is not one.
    std::vector<QJsonObject> stamped_json_lines() const {
        std::vector<QJsonObject> objects;
        for (const auto& line : out_lines()) {
            QJsonParseError error{};
            const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << "not JSON: " << line;
            EXPECT_TRUE(doc.isObject()) << line;
            // Text that is not an object adds an empty one, so the indexes still match those of
            // out_lines().
            objects.push_back(doc.object());
        }
        return objects;
    }

    // The same without "time", once checked: every line must carry the moment it was written, an
    // ISO 8601 local time with milliseconds and the offset from UTC.
    std::vector<QJsonObject> json_lines() const {
        static const QRegularExpression iso(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"));
        std::vector<QJsonObject> objects = stamped_json_lines();
        for (QJsonObject& object : objects) {
            // take() removes the key as it returns it, so tests can compare whole objects with ==.
            // A line without "time" yields an empty string here, which the pattern rejects.
            const QJsonValue time = object.take(QStringLiteral("time"));
            EXPECT_TRUE(iso.match(time.toString()).hasMatch())
                << "no ISO 8601 time with milliseconds in "
                << QJsonDocument(object).toJson().data();
        }
        return objects;
    }
};

inline std::ostream& operator<<(std::ostream& os, const CliResult& r) {
    return os << "exit " << r.exit_code << "\n--- stdout\n" << r.out << "--- stderr\n" << r.err;
}

// "[HH:MM:SS] text" lines without their stamps.
inline std::vector<std::string> log_texts(const CliResult& r) {
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    std::vector<std::string> texts;
    for (const auto& line : r.out_lines()) {
        EXPECT_TRUE(stamp.match(QString::fromStdString(line)).hasMatch()) << line;
        // The stamp "[HH:MM:SS] " is 11 characters: two brackets, eight for the time and one
        // space. substr needs a line at least that long.
        texts.push_back(line.substr(11));
    }
    return texts;
}

// One run of the program: the constructor starts it, signal() may act on it meanwhile, and
// finish() is called once to collect the result.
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
        // Started means only that the program was launched, not that it is ready for signals; a
        // test that sends one first waits for something the program does.
        EXPECT_TRUE(process_.waitForStarted(10000)) << "velquor-cli did not start";
    }
    // Covers a test that leaves early, such as on a failed ASSERT before finish(), so that no
    // program stays behind holding the port.
    ~CliProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    // Only for a program still running: processId() is 0 afterwards, and kill() with 0 signals the
    // caller's whole process group.
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }

    CliResult finish(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        // QProcess keeps draining both outputs while it waits, so a program that writes a lot does
        // not block on a full pipe.
        const bool ended = process_.waitForFinished(static_cast<int>(limit.count()));
        EXPECT_TRUE(ended) << "velquor-cli did not end in time";
        // Killing it here lets the output written so far be read below and shown with the failure.
        if (!ended) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        CliResult r;
        // exitCode() has a meaning only after a normal exit.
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

// How the program ended once its reader had gone. With exited false and killed_by 0, no ending of
// its own was seen within the limit.
struct ClosedOutputResult {
    std::vector<std::string> lines_read;
    bool exited = false;  // on its own, not killed by a signal
    int exit_code = -1;
    int killed_by = 0;  // the signal that ended it, if one did
};

inline std::ostream& operator<<(std::ostream& os, const ClosedOutputResult& r) {
    os << (r.exited ? "exit " + std::to_string(r.exit_code)
                    : "killed by " + signal_name(r.killed_by))
       << "\n--- lines read";
    for (const auto& line : r.lines_read) {
        os << "\n" << line;
    }
    return os;
}

// Runs velquor-cli with its standard output on a pipe, reads `lines` lines and closes the pipe,
// as `velquor-cli ... | head -n 8` does, then waits for the program to end. The program starts
// with every signal at its default action, as a shell starts it. Every wait is bounded by `limit`.
inline ClosedOutputResult run_cli_closing_output_after(
    const std::vector<std::string>& args, std::size_t lines,
    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers both the reading and the wait for the end, so a slow first part leaves
    // less time for the second.
    const auto deadline = Clock::now() + limit;
    ClosedOutputResult result;
    int out[2];
    // Close-on-exec keeps the program from inheriting the reading end. If it held a copy, the pipe
    // would still have a reader after ours closes and its writes would not fail. The dup2 copy on
    // its standard output does not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    // An ignored signal stays ignored across exec, so a test runner that ignores SIGPIPE would
    // otherwise change what the program meets.
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    // The signal mask is inherited too; a blocked signal would stay pending instead of arriving.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> words = {VELQUOR_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, which must not change until the spawn is done.
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, VELQUOR_CLI_PATH, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ADD_FAILURE() << "posix_spawn: " << std::strerror(spawned);
        return result;
    }
    std::string partial;
    while (result.lines_read.size() < lines && Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{out[0], POLLIN, 0};
        // A timeout of 0 would spin and a negative one would wait forever, so 0.4 ms left, which
        // truncates to 0, becomes 1. A timeout or an interruption goes back to the deadline check.
        if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 1))) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        // Zero is end of file: our own writing end is already closed, so nothing holds the pipe
        // open for writing any more.
        if (got <= 0) {
            break;
        }
        partial.append(buffer, static_cast<std::size_t>(got));
        // A read can end mid-line or hold several lines: "ab\ncd" adds "ab" and keeps "cd" for the
        // next read. Lines beyond the wanted number are dropped.
        for (std::size_t end;
             result.lines_read.size() < lines && (end = partial.find('\n')) != std::string::npos;) {
            result.lines_read.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
    }
    ::close(out[0]);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            break;
        }
        // The killed program is also reaped, so no zombie remains; the lines already read are
        // still returned.
        if (ended < 0 || Clock::now() >= deadline) {
            ADD_FAILURE() << "velquor-cli did not end in time";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A shell shows 141 (128 + 13) both for a program that SIGPIPE killed and for one that exits
    // with 141 itself. Here the first gives killed_by 13 and the second exited with exit_code 141.
    result.exited = WIFEXITED(status);
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace velquor::testing
