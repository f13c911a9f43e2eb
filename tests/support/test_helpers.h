#pragma once
// Small helpers shared by the test suites.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

}  // namespace velquor::testing
