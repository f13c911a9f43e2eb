/*
 * Checks UTF-8 and writes JSON string literals, both by consuming a view from the front. The two
 * public functions deal with ASCII themselves and call utf8_length only for a byte of 0x80 or
 * more, as it answers 0 for ASCII too. At a bad byte valid_utf8 gives up, while json_string puts a
 * replacement and goes on.
 */
#include "common/json_string.h"

namespace velquor {

namespace {

// Length of the valid UTF-8 sequence at the front of `s`, or 0 when it is not one.
std::size_t utf8_length(std::string_view s) {
    // Where char is signed, bytes from 0x80 up would be negative and fail every range test below
    // without this cast.
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // Read before any size test, so `s` must not be empty; both callers loop only while text is
    // left.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned min_second = 0x80, max_second = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            min_second = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            max_second = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            // A smaller second byte would encode a value below U+10000, which fits in three bytes.
            min_second = 0x90;
        } else if (lead == 0xF4) {
            max_second = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    // The size test must come first: it keeps byte(1) and the loop below inside a sequence cut off
    // by the end of the text.
    if (s.size() < length || byte(1) < min_second || byte(1) > max_second) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

bool valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length =
            static_cast<unsigned char>(text.front()) < 0x80 ? 1 : utf8_length(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

std::string json_string(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out += HEX[c >> 4];
                        out += HEX[c & 0x0F];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = utf8_length(text);
        if (length == 0) {
            out += "\\uFFFD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    out += '"';
    return out;
}

}  // namespace velquor
