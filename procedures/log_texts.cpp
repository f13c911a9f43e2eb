/*
 * Puts worker events, settings and outcomes into the Spanish texts of the log, the status lines
 * and the questions that precede a change of speed. The log_entry overloads visit an event with
 * EntryOf, which returns a line, or nothing when the event deserves none. The started, question
 * and failure texts are built straight from settings or results, and share the small helpers for
 * IDs, numbers and times. No function keeps state between calls, so the order of calls does not
 * matter.
 */
#include "procedures/log_texts.h"

#include <cctype>

#include <QDateTime>

#include "common/hex_number.h"
#include "procedures/input_watch_worker.h"
#include "rtu/frames.h"

namespace velquor {

namespace {

// Takes 64 bits so that IDs, speeds and long-running counters can share one helper.
std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string milliseconds_text(Seconds time) {
    return std::to_string(whole_milliseconds(time));
}

std::string ids_text(const std::vector<int>& ids) {
    // An empty list would leave a bare "IDs ", so callers test for one before calling.
    return (ids.size() == 1 ? "ID " : "IDs ") + join_ids(ids);
}

std::string ending_text(WalkEnding ending, WalkStopCause cause) {
    switch (ending) {
        case WalkEnding::completed:
            return "completada";
        case WalkEnding::stopped:
            // The cause matters for a stopped walk only; the other endings ignore it.
            return cause == WalkStopCause::close ? "detenida al cerrar la ventana"
                                                 : "detenida por el usuario";
        case WalkEnding::failed:
            // Leaves the switch for the shared last return, which also serves a value no case
            // names.
            break;
    }
    return "terminada con una falla";
}

// What the final switch-off left, naming the cards by ID when `by_id`.
std::string final_switch_off_text(const WalkOutcome& outcome, bool by_id) {
    // Tested first: with no card reached, the lists below would say nothing about the relays, and
    // the message for two empty lists speaks of relays left as they were.
    if (!outcome.cards_reached) {
        return "no se escribio en ninguna tarjeta.";
    }
    std::vector<int> confirmed;
    std::vector<int> unconfirmed;
    // Sorts the cards into two lists. A card whose final switch-off is in neither of these two
    // states is left out of both, so it goes unnamed when others are listed.
    for (const auto& card : outcome.cards) {
        if (card.final_switch_off == FinalSwitchOff::confirmed) {
            confirmed.push_back(card.id);
        } else if (card.final_switch_off == FinalSwitchOff::not_confirmed) {
            unconfirmed.push_back(card.id);
        }
    }
    if (confirmed.empty() && unconfirmed.empty()) {
        return "sin apagado final: los reles quedan como estaban.";
    }
    if (!by_id) {
        // Without IDs there is one verdict for the whole walk, and a single unconfirmed card makes
        // it unconfirmed.
        return unconfirmed.empty() ? "apagado final confirmado." : "apagado final sin confirmar.";
    }
    if (unconfirmed.empty()) {
        return "apagado final confirmado en " + ids_text(confirmed) + ".";
    }
    if (confirmed.empty()) {
        return "apagado final sin confirmar en " + ids_text(unconfirmed) + ".";
    }
    // Both lists hold something here: cards 1 and 2 confirmed and 3 not give "apagado final
    // confirmado en IDs 1, 2; sin confirmar en ID 3."
    return "apagado final confirmado en " + ids_text(confirmed) + "; sin confirmar en " +
           ids_text(unconfirmed) + ".";
}

std::string end_entry(const WalkOutcome& outcome, WalkStopCause cause, bool by_id) {
    return "Fin de la secuencia: " + ending_text(outcome.ending, cause) + "; " +
           final_switch_off_text(outcome, by_id);
}

// The visitor behind every log_entry. The template accepts any event type, and an overload written
// for a type wins over it. An event added later therefore compiles without an overload and simply
// yields no entry, with no warning that its text is absent.
struct EntryOf {
    template <typename Kind>
    std::optional<std::string> operator()(const Kind&) const {
        return std::nullopt;
    }
    std::optional<std::string> operator()(const ev::Cycles& e) const {
        return "Ciclo global " + number(e.count) + " completado.";
    }
    std::optional<std::string> operator()(const ev::Log& e) const { return e.text; }
    // A front end that knows the walk was stopped by its own close says so with walk_end_entry.
    std::optional<std::string> operator()(const ev::SequenceFinished& e) const {
        return walk_end_entry(e.outcome, WalkStopCause::user);
    }
    std::optional<std::string> operator()(const ev::TcpSequenceFinished& e) const {
        return tcp_walk_end_entry(e.outcome, WalkStopCause::user);
    }
    std::optional<std::string> operator()(const ev::Fatal& e) const { return e.text; }
    std::optional<std::string> operator()(const ev::ManualSuccess& e) const {
        // card_index counts from 0 and people count from 1, so index 0 is shown as "tarjeta 1".
        return "Control manual tarjeta " + number(e.card_index + 1) + ", ID " + number(e.slave_id) +
               ": 0x" + hex2(e.mask) + ".";
    }
    std::optional<std::string> operator()(const ev::ManualError& e) const {
        // An error that is not about one card is shown as it stands; its index and ID are not
        // read.
        if (!e.names_card) {
            return e.text;
        }
        return "Tarjeta " + number(e.card_index + 1) + ", ID " + number(e.slave_id) + ": " + e.text;
    }
    std::optional<std::string> operator()(const ev::BaudChangeSuccess& e) const {
        return "Confirmado: IDs " + join_ids(e.confirmed_ids) + " guardaron y responden a " +
               number(e.baud_rate) + " baudios, 8E1.";
    }
    std::optional<std::string> operator()(const ev::BaudChangeError& e) const {
        return "Cambio de baud no confirmado: " + e.text;
    }
    std::optional<std::string> operator()(const ev::ScanFound& e) const {
        std::string entry = "Encontrada: ID " + number(e.slave_id) + " a " + number(e.baud_rate) +
                            " bit/s (codigo " + number(e.code) + ")";
        const auto& rates = rtu::RS485_BAUD_RATES;
        // The code indexes the speed table, so a negative one or one past the end must be caught
        // before the lookup in the next branch.
        if (e.code < 0 || e.code >= static_cast<int>(rates.size())) {
            entry += "; ese codigo no es de ninguna velocidad del bus.";
        } else if (const int saved = rates[static_cast<std::size_t>(e.code)];
                   saved != e.baud_rate) {
            // The code is valid but stands for another speed than the one the card answered at.
            // When the two agree, nothing is added.
            entry += "; ese codigo es de " + number(saved) +
                     " bit/s: la tarjeta pasara a esa velocidad al reiniciarse.";
        }
        return entry;
    }
    std::optional<std::string> operator()(const ev::ScanRefused& e) const {
        return "ID " + number(e.slave_id) + " a " + number(e.baud_rate) +
               " bit/s responde, pero no dio su codigo: " + e.text;
    }
    std::optional<std::string> operator()(const ev::ScanError& e) const { return e.text; }
    std::optional<std::string> operator()(const ev::ScanFinished& e) const {
        // failed is tested before stopped, so a search with both flags set is reported as an
        // error.
        std::string entry = e.failed    ? "Busqueda interrumpida por un error"
                            : e.stopped ? "Busqueda detenida"
                                        : "Busqueda terminada";
        entry += ": " + number(e.probes) + " consulta(s); ";
        // Returns from inside so the refused IDs are counted once; going on would add them again
        // at the end. No cards and no refusals falls to the next branch instead.
        if (e.cards.empty() && e.refused > 0) {
            // Something answered, but nothing the technician can use.
            return entry + "ninguna tarjeta dio su codigo: " + number(e.refused) +
                   " ID(s) respondieron sin darlo.";
        }
        if (e.cards.empty()) {
            entry += "ninguna tarjeta respondio.";
        } else {
            entry += number(static_cast<int>(e.cards.size())) + " tarjeta(s): ";
            for (std::size_t i = 0; i < e.cards.size(); ++i) {
                // Two cards read "2 tarjeta(s): ID 1 a 9600 bit/s, ID 4 a 19200 bit/s."
                entry += (i ? ", ID " : "ID ") + number(e.cards[i].slave_id) + " a " +
                         number(e.cards[i].baud_rate) + " bit/s";
            }
            entry += ".";
        }
        // The case without cards has returned above when there were refusals, so this sentence
        // always follows a list of cards.
        if (e.refused > 0) {
            entry += " " + number(e.refused) + " ID(s) respondieron sin dar su codigo.";
        }
        return entry;
    }
    std::optional<std::string> operator()(const ev::UnifyGroupMoved& e) const {
        return "Grupo de " + number(e.from_baud) + " bit/s: IDs " + join_ids(e.slave_ids) +
               " responden ahora a " + number(e.to_baud) + " bit/s.";
    }
    std::optional<std::string> operator()(const ev::UnifySuccess& e) const {
        return "Bus unificado: IDs " + join_ids(e.confirmed_ids) + " responden a " +
               number(e.baud_rate) + " bit/s.";
    }
    std::optional<std::string> operator()(const ev::UnifyError& e) const {
        return "Unificacion no completada: " + e.text;
    }
    std::optional<std::string> operator()(const ev::UnifyFinished& e) const {
        if (!e.stopped_before) {
            return std::nullopt;  // the success or the error has said it all
        }
        // The message already ends in a full stop, so unify_failure_text adds only the ID lists
        // after it.
        return unify_failure_text(
            "Unificacion detenida antes del grupo de " + number(*e.stopped_before) + " bit/s.", e);
    }
    std::optional<std::string> operator()(const ev::InputWatchRead& e) const {
        // Ordinary good reads stay out of the log, which would otherwise gain two lines a second
        // at an interval of 500 ms. The first read and the one that ends a run of failures are
        // worth a line.
        if (!e.first && !e.recovered) {
            return std::nullopt;
        }
        return e.text + "; activas: " + active_inputs(e.mask);
    }
    std::optional<std::string> operator()(const ev::InputWatchChange& e) const {
        std::string entry;
        // From 0x01 to 0x02 two inputs change, giving "DI1: activa → inactiva; DI2: inactiva →
        // activa".
        for (const auto& change : input_changes(e.previous_mask, e.mask)) {
            entry += (entry.empty() ? "" : "; ") + change;
        }
        return entry;
    }
    std::optional<std::string> operator()(const ev::InputWatchError& e) const {
        // The worker counts failures from 1 and starts again after a good read, so an outage of
        // twenty failed reads leaves one line here, and the recovered read marks its end.
        if (e.failures_in_row != 1) {
            return std::nullopt;
        }
        // Before the first good read there is no time to quote.
        if (!e.last_good_read) {
            return e.text;
        }
        return e.text + " (\u00FAltima lectura correcta " + clock_text(*e.last_good_read) + ")";
    }
    std::optional<std::string> operator()(const ev::InputWatchFinished& e) const {
        return "Lectura continua detenida: " + std::to_string(e.reads) +
               " lectura(s) correcta(s), " + std::to_string(e.failed_reads) + " fallida(s).";
    }
    std::optional<std::string> operator()(const ev::TcpCycles& e) const {
        return "Ciclo " + number(e.count) + " completado.";
    }
    std::optional<std::string> operator()(const ev::TcpLog& e) const { return e.text; }
    std::optional<std::string> operator()(const ev::TcpFatal& e) const { return e.text; }
    std::optional<std::string> operator()(const ev::TcpManualSuccess& e) const {
        return e.description + "; lectura confirmada 0x" + hex2(e.mask) + ".";
    }
    std::optional<std::string> operator()(const ev::TcpManualError& e) const { return e.text; }
    std::optional<std::string> operator()(const ev::TcpRawReply& e) const {
        // One entry of two lines: the command sent, then the answer.
        return "> " + e.command + "\n< " + e.response;
    }
};

}  // namespace

std::string active_inputs(int mask) {
    std::string names;
    for (int bit = 0; bit < 8; ++bit) {
        // Bit 0 is DI1, so 0x05 gives "DI1, DI3". Bits above the eighth are ignored, and a mask
        // with none of the eight set gives "ninguna".
        if ((mask >> bit) & 1) {
            names += (names.empty() ? "DI" : ", DI") + std::to_string(bit + 1);
        }
    }
    return names.empty() ? "ninguna" : names;
}

// Appended rather than written "K" + std::to_string(...): GCC 12 at -O2 and above warns falsely
// (-Wrestrict) about the copy inside that operator+ wherever it is inlined into a caller.
std::string relay_name(std::int64_t bit) {
    std::string name(1, 'K');
    // The bit counts from 0 and the relay name from 1: bit 0 is K1.
    name += std::to_string(bit + 1);
    return name;
}

std::string join_ids(const std::vector<int>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The separator goes before every ID but the first, so an empty list gives an empty text.
        // Callers also use this for lists of speeds, as it only joins integers.
        out += (i ? ", " : "") + std::to_string(ids[i]);
    }
    return out;
}

std::string join_ids(const std::vector<CardConfig>& cards) {
    return join_ids(slave_ids(cards));
}

std::string walk_end_entry(const WalkOutcome& outcome, WalkStopCause cause) {
    // Naming the IDs tells which cards on the bus may still have relays on when a switch-off was
    // not confirmed.
    return end_entry(outcome, cause, /*by_id=*/true);
}

std::string tcp_walk_end_entry(const WalkOutcome& outcome, WalkStopCause cause) {
    return end_entry(outcome, cause, /*by_id=*/false);
}

std::optional<std::string> log_entry(const Event& event) {
    // The same visitor serves all four event variants, so an event type reads the same whichever
    // variant carries it.
    return std::visit(EntryOf{}, event);
}

std::optional<std::string> log_entry(const ScanEvent& event) {
    return std::visit(EntryOf{}, event);
}

std::optional<std::string> log_entry(const InputWatchEvent& event) {
    return std::visit(EntryOf{}, event);
}

std::string clock_text(std::chrono::system_clock::time_point moment) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    // Qt converts to local time here, and the format drops the milliseconds instead of rounding:
    // 10:42:07.900 is shown as 10:42:07.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::optional<std::string> log_entry(const UnifyEvent& event) {
    return std::visit(EntryOf{}, event);
}

std::string unify_started_entry(const UnifySettings& settings) {
    std::string entry = unify_title(settings.target_baud) + " en " + settings.port + ": ";
    std::string groups;
    // The cards to be moved come first, grouped by the speed they answer at now.
    for (const auto& group : unify_groups(settings)) {
        groups += (groups.empty() ? "IDs " : "; IDs ") + join_ids(group.cards) + " desde " +
                  number(group.baud_rate) + " bit/s";
    }
    std::vector<int> there;
    // Cards that answered at the target speed already are gathered apart, so the entry accounts
    // for them as well.
    for (const auto& found : settings.cards) {
        if (found.baud_rate == settings.target_baud) {
            there.push_back(found.card.slave_id);
        }
    }
    if (!there.empty()) {
        // The separator depends on whether a group was written before. A group of IDs 1 and 2 at
        // 9600 and ID 5 already at 19200 give "IDs 1, 2 desde 9600 bit/s; IDs 5 ya a 19200 bit/s".
        groups += (groups.empty() ? "IDs " : "; IDs ") + join_ids(there) + " ya a " +
                  number(settings.target_baud) + " bit/s";
    }
    return entry + groups + ".";
}

std::string unify_question(const UnifySettings& settings) {
    const std::string target = number(settings.target_baud);
    std::string text = "Se llevaran todas las tarjetas encontradas a " + target +
                       " bit/s, una velocidad tras otra:\n";
    // One line per group, in the order unify_groups returns them, so the user sees each change of
    // speed before agreeing.
    for (const auto& group : unify_groups(settings)) {
        text += "\n- IDs " + join_ids(group.cards) + ": de " + number(group.baud_rate) + " a " +
                target + " bit/s";
    }
    return text +
           "\n\nCada orden es broadcast a la velocidad de su grupo: cambiaran tambien las "
           "relevadoras no encontradas que escuchen a esa velocidad.\n\nSe verificaran a " +
           target + " bit/s estos IDs: " + join_ids(unify_all_cards(settings)) +
           ".\n\n\u00BFContinuar?";
}

std::string unify_question_before_scan(const std::string& port, int target_baud) {
    // Asked before the search, when no card is known yet: it can name the port and the target but
    // no groups or IDs. The warning about broadcast is worded as in unify_question, so a change to
    // one belongs in both.
    return "Se buscaran las tarjetas del bus en " + port + " y se llevaran todas a " +
           number(target_baud) +
           " bit/s, una velocidad tras otra. Cada orden es broadcast a la velocidad de su grupo: "
           "cambiaran tambien las relevadoras no encontradas que escuchen a esa velocidad.";
}

std::string unify_failure_text(const std::string& failure, const ev::UnifyFinished& where) {
    // Up to three parts, in a fixed order: moved, unconfirmed, not moved. An empty list adds no
    // part, so the text never shows a heading without IDs.
    std::vector<std::string> parts;
    if (!where.moved_ids.empty()) {
        parts.push_back("Llevadas a " + number(where.baud_rate) + " bit/s: IDs " +
                        join_ids(where.moved_ids));
    }
    if (!where.unconfirmed_ids.empty()) {
        parts.push_back("sin confirmar: IDs " + join_ids(where.unconfirmed_ids) +
                        " (recibieron la orden)");
    }
    if (!where.unmoved_ids.empty()) {
        parts.push_back("sin mover: IDs " + join_ids(where.unmoved_ids));
    }
    // With nothing to add, the failure goes back untouched, without even a full stop added.
    if (parts.empty()) {
        return failure;
    }
    std::string text = failure;
    // The empty test comes first because back() on an empty string is undefined.
    if (!text.empty() && text.back() != '.') {
        text += ".";
    }
    text += " ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        if (i == 0) {
            // Only the first part opens a sentence, so "sin confirmar" becomes "Sin confirmar"
            // there and stays lower-case after a semicolon. Every part starts with fixed plain
            // letters, so part[0] exists and is one whole character. The cast is needed because
            // toupper is undefined for negative values.
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
        }
        text += (i ? "; " : "") + part;
    }
    return text + ".";
}

namespace {

// "1-31", "1-3, 7, 9-10": ascending IDs with every run of consecutive ones as a range.
std::string id_ranges(const std::vector<int>& ids) {
    std::string out;
    // No step in the loop header: i jumps past each run at the end of the body. For 1, 2, 3, 7, 9,
    // 10 it goes 0, 3, 4, 6, and the runs come out as "1-3", "7" and "9-10".
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t end = i;
        // The bound is tested before ids[end + 1] is read, so the last run stops at the end of the
        // list. Two IDs in a row already make a range.
        while (end + 1 < ids.size() && ids[end + 1] == ids[end] + 1) {
            ++end;
        }
        out += (out.empty() ? "" : ", ") + number(ids[i]);
        if (end > i) {
            out += "-" + number(ids[end]);
        }
        i = end + 1;
    }
    return out;
}

}  // namespace

std::string scan_started_entry(const ScanSettings& settings) {
    std::string entry = "Busqueda de tarjetas en " + settings.port + ": IDs " +
                        id_ranges(settings.slave_ids) + " a " + join_ids(settings.baud_rates) +
                        " bit/s; margen " + milliseconds_text(settings.margin_s) + " ms.";
    if (settings.thorough) {
        entry += " Modo completo: cada ID a cada velocidad.";
    }
    return entry;
}

std::string scan_probe_text(const ev::ScanProbe& probe) {
    // The numbers in brackets are progress, as in "Buscando: ID 3 a 9600 bit/s (3/62)".
    return "Buscando: ID " + number(probe.slave_id) + " a " + number(probe.baud_rate) + " bit/s (" +
           number(probe.step) + "/" + number(probe.total) + ")";
}

std::string sequence_started_entry(const SequenceSettings& settings) {
    return "Secuencia iniciada en " + settings.port + "; IDs: " + join_ids(settings.cards) +
           "; RS485 " + number(settings.baud_rate) + " 8E1; pausa " +
           milliseconds_text(settings.pause_s) + " ms.";
}

std::string tcp_destination_entry(const TcpConnectionSettings& settings) {
    return "Destino: " + settings.host + ":" + number(settings.port) + " \u00B7 " +
           settings.protocol;
}

std::string tcp_sequence_started_entry(const TcpSequenceSettings& settings) {
    const auto& c = settings.connection;
    return "Secuencia iniciada en " + c.host + ":" + number(c.port) + "; " + c.protocol + " / " +
           c.network + "; pausa " + milliseconds_text(settings.pause_s) + " ms.";
}

std::string baud_change_requested_entry(int current_baud, int target_baud,
                                        const std::vector<CardConfig>& cards) {
    return "Cambio de baud solicitado: " + number(current_baud) + " \u2192 " + number(target_baud) +
           "; IDs de verificacion: " + join_ids(cards) + ".";
}

std::string port_error_entry(const std::string& port, const std::string& message) {
    const std::string named = port + ": ";
    // Some messages already begin with the port's name, and it must not appear twice: for COM3,
    // "COM3: ocupado" gives "Error del puerto COM3: ocupado", and so does plain "ocupado". A
    // message shorter than the prefix just compares unequal.
    const bool repeats = message.compare(0, named.size(), named) == 0;
    return "Error del puerto " + named + (repeats ? message.substr(named.size()) : message);
}

std::string baud_change_question(int current_baud, int target_baud,
                                 const std::vector<CardConfig>& cards,
                                 const std::string& where_chosen) {
    // where_chosen lands in the middle of a sentence, after "aunque no esten", so the caller must
    // pass a phrase that continues it, without a full stop of its own.
    return "Se cambiara todo el bus RS485 de " + number(current_baud) + " a " +
           number(target_baud) +
           " baudios.\n\n"
           "La orden Modbus es broadcast: todas las relevadoras conectadas cambiaran, aunque no "
           "esten " +
           where_chosen +
           ".\n\n"
           "Se verificaran estos IDs: " +
           join_ids(cards) + ".\n\n\u00BFContinuar?";
}

}  // namespace velquor
