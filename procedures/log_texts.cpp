#include "procedures/log_texts.h"

#include "common/hex_number.h"
#include "rtu/frames.h"

namespace velquor {

namespace {

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string milliseconds_text(Seconds time) {
    return std::to_string(whole_milliseconds(time));
}

struct EntryOf {
    template <typename Kind>
    std::optional<std::string> operator()(const Kind&) const {
        return std::nullopt;
    }
    std::optional<std::string> operator()(const ev::Cycles& e) const {
        return "Ciclo global " + number(e.count) + " completado.";
    }
    std::optional<std::string> operator()(const ev::Log& e) const { return e.text; }
    std::optional<std::string> operator()(const ev::Fatal& e) const { return e.text; }
    std::optional<std::string> operator()(const ev::ManualSuccess& e) const {
        return "Control manual tarjeta " + number(e.card_index + 1) + ", ID " + number(e.slave_id) +
               ": 0x" + hex2(e.mask) + ".";
    }
    std::optional<std::string> operator()(const ev::ManualError& e) const {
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
        if (e.code < 0 || e.code >= static_cast<int>(rates.size())) {
            entry += "; ese codigo no es de ninguna velocidad del bus.";
        } else if (const int saved = rates[static_cast<std::size_t>(e.code)];
                   saved != e.baud_rate) {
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
        std::string entry = e.failed    ? "Busqueda interrumpida por un error"
                            : e.stopped ? "Busqueda detenida"
                                        : "Busqueda terminada";
        entry += ": " + number(e.probes) + " consulta(s); ";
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
                entry += (i ? ", ID " : "ID ") + number(e.cards[i].slave_id) + " a " +
                         number(e.cards[i].baud_rate) + " bit/s";
            }
            entry += ".";
        }
        if (e.refused > 0) {
            entry += " " + number(e.refused) + " ID(s) respondieron sin dar su codigo.";
        }
        return entry;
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
        return "> " + e.command + "\n< " + e.response;
    }
};

}  // namespace

// Appended rather than written "K" + std::to_string(...): GCC 12 at -O2 and above warns falsely
// (-Wrestrict) about the copy inside that operator+ wherever it is inlined into a caller.
std::string relay_name(std::int64_t bit) {
    std::string name(1, 'K');
    name += std::to_string(bit + 1);
    return name;
}

std::string join_ids(const std::vector<int>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out += (i ? ", " : "") + std::to_string(ids[i]);
    }
    return out;
}

std::string join_ids(const std::vector<CardConfig>& cards) {
    std::vector<int> ids;
    for (const auto& card : cards) {
        ids.push_back(card.slave_id);
    }
    return join_ids(ids);
}

std::optional<std::string> log_entry(const Event& event) {
    return std::visit(EntryOf{}, event);
}

std::optional<std::string> log_entry(const ScanEvent& event) {
    return std::visit(EntryOf{}, event);
}

namespace {

// "1-31", "1-3, 7, 9-10": ascending IDs with every run of consecutive ones as a range.
std::string id_ranges(const std::vector<int>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t end = i;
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
    return "Buscando: ID " + number(probe.slave_id) + " a " + number(probe.baud_rate) + " bit/s (" +
           number(probe.step) + "/" + number(probe.total) + ")";
}

std::string sequence_started_entry(const SequenceSettings& settings) {
    return "Secuencia iniciada en " + settings.port + "; IDs: " + join_ids(settings.cards) +
           "; RS485 " + number(settings.baud_rate) + " 8E1; pausa " +
           milliseconds_text(settings.pause_s) + " ms.";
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
    const bool repeats = message.compare(0, named.size(), named) == 0;
    return "Error del puerto " + named + (repeats ? message.substr(named.size()) : message);
}

std::string baud_change_question(int current_baud, int target_baud,
                                 const std::vector<CardConfig>& cards,
                                 const std::string& where_chosen) {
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
