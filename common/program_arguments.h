#pragma once
// The arguments a program was started with, after its own name, in UTF-8. On POSIX systems they
// are argv as it comes. On Windows argv holds them in the ANSI code page, where a letter outside
// it (a path "informe-Ω.json") is already lost; they are taken from the Unicode command line
// instead, split by the system's own rules, whenever argv is that command line's ANSI form.

#include <string>
#include <vector>

namespace velquor {

std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace velquor
