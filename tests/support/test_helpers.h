#pragma once
// Small helpers shared by the test suites.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace velquor::testing {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The message of the error of type E that `action` raises; a test failure when it raises none.
template <typename E>
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& error) {
        if constexpr (requires { error.message(); }) {
            return error.message();  // the whole text, past any NUL byte
        } else {
            return error.what();
        }
    }
    ADD_FAILURE() << "expected exception not raised";
    return {};
}

// Takes an environment variable away for as long as it lives (programs started meanwhile inherit
// that), and puts it back as it was.
class UnsetVariable {
  public:
    explicit UnsetVariable(const char* name) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) {
            value_ = qgetenv(name);
        }
        qunsetenv(name);
    }
    ~UnsetVariable() {
        if (value_) {
            qputenv(name_, *value_);
        }
    }
    UnsetVariable(const UnsetVariable&) = delete;
    UnsetVariable& operator=(const UnsetVariable&) = delete;

  private:
    const char* name_;
    std::optional<QByteArray> value_;
};

}  // namespace velquor::testing
