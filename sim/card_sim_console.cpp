/*
 * Carries out one typed line on a card and returns the text to show. run_typed_command splits the
 * line into words, answers help and status itself, and gives the rest to dispatch, which checks
 * the arguments before it calls the card. A refusal travels as CommandRefused from wherever it
 * arises, the card's own methods included, and becomes an "ERROR" answer; success is marked "OK".
 */
#include "sim/card_sim_console.h"

#include <algorithm>

#include "sim/card_sim_options.h"

namespace velquor::sim {

namespace {

constexpr std::uint64_t kMaxQuiet = 1000000;

// The words are views into the line, not copies, so the line must outlive them. Runs of blanks
// count as one separator: "mask \t 5\r" gives "mask" and "5".
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (at < line.size() && is_blank(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !is_blank(line[at])) {
            ++at;
        }
        // After trailing blanks both loops stop at the end of the line with nothing between them;
        // without this test an empty word would be added and the argument count would be wrong.
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

// Both bounds are inclusive. The callers rely on them for their narrowing casts: a value limited
// to 255 fits std::uint8_t. The refusal quotes the word and the range so the user can correct it.
std::uint64_t number_of(std::string_view word, std::uint64_t low, std::uint64_t high,
                        std::string_view what) {
    const auto value = parse_card_sim_number(word, low, high);
    if (!value) {
        throw CommandRefused(std::string(what) + " no válido '" + std::string(word) + "' (de " +
                             std::to_string(low) + " a " + std::to_string(high) + ")");
    }
    return *value;
}

// The count leaves out the command word itself: "inputs 5" has two words and passes with a count
// of 1. Extra words are refused, not ignored.
void expect_arguments(const std::vector<std::string_view>& words, std::size_t count,
                      std::string_view usage) {
    if (words.size() != count + 1) {
        throw CommandRefused("se escribe: " + std::string(usage));
    }
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

// The card's own commands come first, followed by those common to all cards. A command added to
// dispatch for every card needs a line here too.
std::string help_text(const RunningCard& card) {
    std::vector<std::string> lines = {"Órdenes:"};
    for (const std::string& line : card.help_lines()) {
        lines.push_back("  " + line);
    }
    for (const char* line : {
             "quiet N          las N peticiones siguientes se ejecutan pero no se responden",
             "unplug           desconecta: nada se responde hasta plug",
             "plug             vuelve a conectar",
             "status           estado actual",
             "help             esta lista",
         }) {
        lines.push_back(std::string("  ") + line);
    }
    return joined(lines);
}

// Needs at least one word, which run_typed_command ensures. Arguments are checked before the card
// is called, so a malformed command changes nothing.
std::string dispatch(RunningCard& card, const std::vector<std::string_view>& words) {
    const std::string_view command = words[0];
    if (command == "mask") {
        // Three words mean the form with an ID. Any other count must be the short form, so "mask"
        // alone or with three arguments gets the usage text.
        if (words.size() == 3) {
            const int id = static_cast<int>(number_of(words[1], 1, 247, "ID"));
            return card.set_mask(id,
                                 static_cast<std::uint8_t>(number_of(words[2], 0, 255, "máscara")));
        }
        expect_arguments(words, 1, "mask N (o mask ID N en el bus RTU)");
        // No ID is passed on as nullopt, which leaves it to the card to decide whether it needs
        // one.
        return card.set_mask(std::nullopt,
                             static_cast<std::uint8_t>(number_of(words[1], 0, 255, "máscara")));
    }
    if (command == "inputs") {
        expect_arguments(words, 1, "inputs N");
        return card.set_inputs(static_cast<std::uint8_t>(number_of(words[1], 0, 255, "máscara")));
    }
    if (command == "health") {
        expect_arguments(words, 1, "health ok|error");
        // Both words are checked because the call below treats everything but "ok" as an error
        // state; a typing mistake would otherwise set the card to faulty.
        if (words[1] != "ok" && words[1] != "error") {
            throw CommandRefused("se escribe: health ok|error");
        }
        return card.set_health(words[1] == "ok");
    }
    if (command == "quiet") {
        expect_arguments(words, 1, "quiet N");
        // Zero is accepted as well; unanswered_text has its own wording for it.
        return card.leave_unanswered(number_of(words[1], 0, kMaxQuiet, "número de peticiones"));
    }
    if (command == "unplug") {
        expect_arguments(words, 0, "unplug");
        return card.unplug();
    }
    if (command == "plug") {
        expect_arguments(words, 0, "plug");
        return card.plug();
    }
    throw CommandRefused("orden desconocida '" + std::string(command) + "' (escriba help)");
}

}  // namespace

// The default for cards without inputs: a card that has them overrides this, and the others refuse
// the command through the usual "ERROR" answer.
std::string RunningCard::set_inputs(std::uint8_t) {
    throw CommandRefused("esta tarjeta no tiene entradas");
}

std::string RunningCard::set_health(bool) {
    throw CommandRefused("esta tarjeta no informa de su salud");
}

// Zero, one and several need separate sentences, as the Spanish verb and noun change with the
// number.
std::string unanswered_text(std::size_t count) {
    if (count == 0) {
        return "se responde de nuevo a todas las peticiones";
    }
    if (count == 1) {
        return "la petición siguiente queda sin respuesta";
    }
    return "las " + std::to_string(count) + " peticiones siguientes quedan sin respuesta";
}

std::string run_typed_command(RunningCard& card, std::string_view line) {
    const std::vector<std::string_view> words = words_of(line);
    // A blank line is no command and gets an empty answer, with neither "OK" nor "ERROR".
    if (words.empty()) {
        return {};
    }
    // Help and status are answered before dispatch, so their text carries no "OK" prefix; each
    // also has a Spanish name.
    if (words[0] == "help" || words[0] == "ayuda") {
        return help_text(card);
    }
    if (words[0] == "status" || words[0] == "estado") {
        return joined(card.status());
    }
    // If dispatch throws, the "OK" text is never returned. Only CommandRefused is turned into an
    // answer; other exceptions go on to the caller.
    try {
        return "OK " + dispatch(card, words);
    } catch (const CommandRefused& refused) {
        return std::string("ERROR ") + refused.what();
    }
}

}  // namespace velquor::sim
