/*
 * Writes a JSON object by appending to one string: every add puts the key down through the same
 * helper, then the value, and returns the object so that calls can be chained.
 */
#include "cli/json_line.h"

#include "common/json_string.h"

namespace velquor::cli {

void JsonLine::key(std::string_view name) {
    // Once a pair is in, the body is longer than one character, so later keys get a comma first.
    if (body_.size() > 1) {
        body_ += ", ";
    }
    body_ += json_string(name) + ": ";
}

JsonLine& JsonLine::add(std::string_view name, std::string_view text) {
    key(name);
    body_ += json_string(text);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, std::int64_t number) {
    key(name);
    body_ += std::to_string(number);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, bool flag) {
    key(name);
    body_ += flag ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, const std::vector<int>& numbers) {
    key(name);
    body_ += "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The numbers 1 and 2 give [1, 2]; an empty list gives [].
        body_ += (i ? ", " : "") + std::to_string(numbers[i]);
    }
    body_ += "]";
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, const std::vector<JsonLine>& objects) {
    key(name);
    body_ += "[";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        body_ += (i ? ", " : "") + objects[i].str();
    }
    body_ += "]";
    return *this;
}

}  // namespace velquor::cli
