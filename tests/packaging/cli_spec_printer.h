#pragma once
// Test names and messages show an order of velquor-cli as "group order", not as its bytes.

#include <ostream>

#include "cli/command_line.h"

namespace velquor::cli {

inline void PrintTo(const CommandSpec& spec, std::ostream* out) {
    *out << spec.group << " " << spec.name;
}

}  // namespace velquor::cli
