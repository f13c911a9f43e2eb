#pragma once
// The signals that end a program unless it is caught, which the window and velquor-cli must treat
// as their close request and stop button, and their names for parameterised tests.

#include <csignal>
#include <string>
#include <vector>

namespace velquor::testing {

inline const std::vector<int> TERMINATING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// "SIGINT", "SIGHUP"...
inline std::string signal_name(int number) {
    switch (number) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        default:
            return "signal" + std::to_string(number);
    }
}

}  // namespace velquor::testing
