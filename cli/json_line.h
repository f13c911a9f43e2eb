#pragma once
// One JSON object on one line, its keys in the order they are added ("event" first reads best).
// Texts from cards and the platform may hold any bytes: whatever is not valid UTF-8 becomes
// U+FFFD, so every line stays a valid JSON document.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_string.h"

namespace velquor::cli {

class JsonLine {
  public:
    JsonLine& add(std::string_view key, std::string_view text);
    JsonLine& add(std::string_view key, const char* text) {
        return add(key, std::string_view(text));
    }
    JsonLine& add(std::string_view key, const std::string& text) {
        return add(key, std::string_view(text));
    }
    JsonLine& add(std::string_view key, std::int64_t number);
    JsonLine& add(std::string_view key, int number) {
        return add(key, static_cast<std::int64_t>(number));
    }
    JsonLine& add(std::string_view key, bool flag);
    JsonLine& add(std::string_view key, const std::vector<int>& numbers);
    // An array of objects.
    JsonLine& add(std::string_view key, const std::vector<JsonLine>& objects);

    // The object, without a line break.
    std::string str() const { return body_ + "}"; }

  private:
    void key(std::string_view name);
    std::string body_ = "{";
};

}  // namespace velquor::cli
