#pragma once
// The command line of velquor-cli: the groups and orders with their options, the parser, and the
// Spanish help of every level. The parser only reads the shape of the line (which order, which
// options, required ones present, nothing given twice unless it may be); the values are judged
// afterwards by the same rules the window applies to its fields.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquor::cli {

struct OptionSpec {
    std::string name;        // without the leading "--"
    std::string value_name;  // empty: a flag without value
    std::string default_value;
    bool required = false;
    std::string help;
    bool repeatable = false;  // may be given more than once; Invocation::all_values keeps each
};

struct CommandSpec {
    std::string group;  // "rtu", "eth", "inputs"
    std::string name;   // "set", "walk", ...
    std::string summary;
    std::string description;
    std::vector<OptionSpec> options;
    std::string operand;  // name of the one operand ("COMANDO"), or empty when none is taken
    std::string operand_help;
    std::string example;
};

// Every order, grouped, in the order the help lists them.
const std::vector<CommandSpec>& command_specs();

struct Invocation {
    bool json = false;
    bool trace = false;  // --trace: every frame sent and received is shown too
    bool help = false;
    std::string group;                          // may be empty (help of the program)
    const CommandSpec* command = nullptr;       // null: help of the program or of a group
    std::map<std::string, std::string> values;  // options with a value, defaults filled in
    std::set<std::string> flags;
    std::set<std::string> given;  // the options the line wrote, before any default was filled in
    std::map<std::string, std::vector<std::string>> every_value;  // as written, in order
    std::string operand;
    std::optional<std::string> usage_error;  // what is wrong with the line, if anything

    const std::string& value(const std::string& option) const { return values.at(option); }
    bool has_value(const std::string& option) const { return values.count(option) != 0; }
    bool flag(const std::string& option) const { return flags.count(option) != 0; }
    bool was_given(const std::string& option) const { return given.count(option) != 0; }
    // Every value the line gave the option, in order (a repeatable option's several).
    std::vector<std::string> all_values(const std::string& option) const {
        const auto found = every_value.find(option);
        return found == every_value.end() ? std::vector<std::string>{} : found->second;
    }
};

// `args` without the program name. --json, --trace and --help count wherever they stand before
// "--".
Invocation parse_command_line(const std::vector<std::string>& args);

// The help of the program (empty group), of a group, or of one order.
std::string help_text(const std::string& group = {}, const CommandSpec* command = nullptr);

// "velquor-cli rtu walk --help": how to ask for the help of what the line names, the order, else
// its group, else the program. A usage error points there.
std::string help_command(const Invocation& inv);

}  // namespace velquor::cli
