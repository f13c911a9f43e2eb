#pragma once
// The input card's text replies, read: the "INPUT_MASK=" token of its "STATUS" line with its
// health, and the "MASK=" token of any other reply. No I/O here; the input workers and the fuzz
// targets share these.

#include <optional>
#include <string_view>

namespace velquor {

// An input card's "STATUS" reply, read.
struct InputTextMask {
    int mask = 0;  // 0 to 255; bit 0 is DI1
    bool healthy = false;

    bool operator==(const InputTextMask&) const = default;
};

// Reads an input card's "STATUS" reply line: the first "INPUT_MASK={digits}" token delimited by
// white space (space, tab, CR, LF, VT, FF, 1C to 1F) or the line's ends, and health = the line
// holds "IO=OK" anywhere. NetworkError "Respuesta STATUS de entradas no válida: {line}" when the
// line does not begin "OK " or has no such token; "La máscara de entradas está fuera de rango" when
// the value, judged by its true value however many digits it has, is above 255.
InputTextMask parse_input_text_mask(std::string_view line);

// The first "MASK={digits}" token of a reply line (same delimiters), as its true value's low 8
// bits, which is all of it that the inputs tab shows; nothing when the line holds no such token.
std::optional<int> input_reply_mask(std::string_view line);

}  // namespace velquor
