#pragma once
// The one writer of the JSON the programs write: objects whose members keep the order they are
// added in, on one line (the command line's event lines) or one member per line, two blanks per
// level (the walk's test report, the self-test's report), so that the same data gives the same
// bytes on every run. Texts go through json_string: whatever is not valid UTF-8 becomes U+FFFD,
// so the result is always a valid JSON document.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_string.h"

namespace velquor {

// A key and its value, already written as JSON.
using JsonMember = std::pair<std::string, std::string>;

std::string json_number(std::int64_t value);
std::string json_bool(bool value);

class JsonObject {
  public:
    JsonObject() = default;
    explicit JsonObject(std::vector<JsonMember> members) : members_(std::move(members)) {}

    JsonObject& add(std::string_view key, std::string_view text);
    JsonObject& add(std::string_view key, const char* text) {
        return add(key, std::string_view(text));
    }
    JsonObject& add(std::string_view key, const std::string& text) {
        return add(key, std::string_view(text));
    }
    JsonObject& add(std::string_view key, std::int64_t number);
    JsonObject& add(std::string_view key, int number) {
        return add(key, static_cast<std::int64_t>(number));
    }
    JsonObject& add(std::string_view key, bool flag);
    JsonObject& add(std::string_view key, const std::vector<int>& numbers);
    // An array of objects, each on one line.
    JsonObject& add(std::string_view key, const std::vector<JsonObject>& objects);
    // A value already written as JSON.
    JsonObject& add_json(std::string_view key, std::string json);

    // On one line, without a line break: {"event": "relay", "bit": 2}.
    std::string str() const;
    // One member per line, `level` levels in (its members one more), the closing brace without a
    // line break after it.
    std::string block(int level = 0, std::string_view line_end = "\n") const;

  private:
    std::vector<JsonMember> members_;
};

// Items already written as JSON, one per line as block() writes members; "[]" when there are none.
std::string json_array_block(const std::vector<std::string>& items, int level,
                             std::string_view line_end = "\n");

}  // namespace velquor
