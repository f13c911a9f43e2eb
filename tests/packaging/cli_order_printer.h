#pragma once
// Test names and messages show an order of velquor-cli as "group order", not as its bytes.

#include <ostream>

#include "cli/command_line.h"

namespace velquor::cli {

inline void PrintTo(const CommandSpec& order, std::ostream* out) {
    *out << order.group << " " << order.name;
}

}  // namespace velquor::cli
