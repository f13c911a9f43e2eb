#pragma once
// Bytes written as the hex dumps the logs show ("01 0F 00 00"), for frames in tests.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace velquor::testing {

inline Bytes from_hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

}  // namespace velquor::testing
