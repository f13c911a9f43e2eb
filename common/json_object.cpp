/*
 * Builds JSON in two stages. Each typed add() turns its value into JSON text at once and passes it
 * to add_json, which appends it to members_; str() and block() then only escape the keys and join
 * the parts. A nested object is therefore stored as the text it had when added, and later changes
 * to it do not show.
 */
#include "common/json_object.h"

namespace velquor {

namespace {

std::string json_indent(int level) {
    return std::string(static_cast<std::size_t>(2 * level), ' ');
}

}  // namespace

std::string json_number(std::int64_t value) {
    return std::to_string(value);
}

std::string json_bool(bool value) {
    return value ? "true" : "false";
}

// `json` is taken as it is, without a check, and an equal key is not looked for: a key added twice
// is written twice.
JsonObject& JsonObject::add_json(std::string_view key, std::string json) {
    members_.emplace_back(std::string(key), std::move(json));
    return *this;
}

JsonObject& JsonObject::add(std::string_view key, std::string_view text) {
    return add_json(key, json_string(text));
}

JsonObject& JsonObject::add(std::string_view key, std::int64_t number) {
    return add_json(key, json_number(number));
}

JsonObject& JsonObject::add(std::string_view key, bool flag) {
    return add_json(key, json_bool(flag));
}

JsonObject& JsonObject::add(std::string_view key, const std::vector<int>& numbers) {
    std::string json = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The separator goes before every item but the first, so an empty list gives "[]".
        json += i ? ", " : "";
        json += std::to_string(numbers[i]);
    }
    return add_json(key, json + "]");
}

JsonObject& JsonObject::add(std::string_view key, const std::vector<JsonObject>& objects) {
    std::string json = "[";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        json += i ? ", " : "";
        json += objects[i].str();
    }
    return add_json(key, json + "]");
}

std::string JsonObject::str() const {
    std::string out = "{";
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += json_string(members_[i].first);
        out += ": ";
        out += members_[i].second;
    }
    return out + "}";
}

// The opening brace is not indented, so the text can follow a key on the same line. At level 1 the
// members get four blanks and the closing brace two.
std::string JsonObject::block(int level, std::string_view line_end) const {
    std::string out = "{";
    out += line_end;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        out += json_indent(level + 1);
        out += json_string(members_[i].first);
        out += ": ";
        out += members_[i].second;
        if (i + 1 < members_.size()) {
            out += ',';
        }
        out += line_end;
    }
    return out + json_indent(level) + "}";
}

std::string json_array_block(const std::vector<std::string>& items, int level,
                             std::string_view line_end) {
    if (items.empty()) {
        return "[]";
    }
    std::string out = "[";
    out += line_end;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += json_indent(level + 1);
        // An item of several lines is not indented again: one made by block() must have been given
        // `level + 1` to line up here.
        out += items[i];
        if (i + 1 < items.size()) {
            out += ',';
        }
        out += line_end;
    }
    return out + json_indent(level) + "]";
}

}  // namespace velquor
