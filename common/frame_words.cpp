/*
 * Builds the short texts for masks and exception codes; both begin with hex_byte's output, so the
 * raw value stays visible beside its names.
 */
#include "common/frame_words.h"

#include <cstdio>

namespace velquor {

std::string hex_byte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

std::string mask_with_names(std::uint8_t mask, std::string_view prefix) {
    std::string names;
    for (int bit = 0; bit < 8; ++bit) {
        if ((mask >> bit) & 1) {
            // Bit 0 is number 1: 0x05 with "K" adds "K1", then " K3". The blank is left out while
            // `names` is still empty.
            names += (names.empty() ? "" : " ") + std::string(prefix) + std::to_string(bit + 1);
        }
    }
    return hex_byte(mask) + " [" + (names.empty() ? "-" : names) + "]";
}

std::string modbus_exception_words(std::uint8_t code) {
    const char* meaning = nullptr;
    switch (code) {
        case 0x01:
            meaning = "función no admitida";
            break;
        case 0x02:
            meaning = "dirección no válida";
            break;
        case 0x03:
            meaning = "valor no válido";
            break;
        case 0x04:
            meaning = "falla del equipo";
            break;
        case 0x06:
            meaning = "equipo ocupado";
            break;
        default:
            break;
    }
    // A code with no case above, such as 0x05, leaves `meaning` null and comes out as "excepción
    // 0x05", without parentheses.
    std::string words = "excepción " + hex_byte(code);
    if (meaning != nullptr) {
        words += std::string(" (") + meaning + ")";
    }
    return words;
}

}  // namespace velquor
