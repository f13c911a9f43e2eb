#include "cli/output.h"

#include <QTime>
#include <type_traits>

#include "cli/json_line.h"
#include "procedures/log_texts.h"

namespace velquor::cli {

namespace {

struct JsonOf {
    template <typename Kind>
    std::string operator()(const Kind& e) const {
        JsonLine line;
        line.add("event", Kind::kind);
        payload(line, e);
        return line.str();
    }

    // One value: "value".
    template <typename Kind>
    static auto payload(JsonLine& line, const Kind& e) -> decltype(e.count, void()) {
        line.add("value", e.count);
    }
    template <typename Kind>
    static auto payload(JsonLine& line, const Kind& e) -> decltype(e.text, void()) {
        line.add("value", e.text);
    }
    static void payload(JsonLine& line, const ev::SequenceFinished& e) {
        line.add("value", e.failed);
    }
    static void payload(JsonLine& line, const ev::TcpSequenceFinished& e) {
        line.add("value", e.failed);
    }
    static void payload(JsonLine& line, const ev::BaudActive& e) { line.add("value", e.baud_rate); }
    static void payload(JsonLine& line, const ev::TcpMask& e) { line.add("value", e.mask); }
    static void payload(JsonLine& line, const ev::InputMask& e) { line.add("value", e.mask); }
    // Several values: their own names.
    static void payload(JsonLine& line, const ev::Relay& e) {
        line.add("card_index", e.card_index)
            .add("slave_id", e.slave_id)
            .add("bit", e.bit)
            .add("step", e.step)
            .add("total", e.total);
    }
    static void payload(JsonLine& line, const ev::Mask& e) {
        line.add("card_index", e.card_index).add("mask", e.mask);
    }
    static void payload(JsonLine& line, const ev::ManualSuccess& e) {
        line.add("card_index", e.card_index).add("slave_id", e.slave_id).add("mask", e.mask);
    }
    static void payload(JsonLine& line, const ev::BaudChangeSuccess& e) {
        line.add("baud_rate", e.baud_rate).add("confirmed_ids", e.confirmed_ids);
    }
    static void payload(JsonLine& line, const ev::TcpRelay& e) {
        line.add("bit", e.bit).add("step", e.step).add("total", e.total);
    }
    static void payload(JsonLine& line, const ev::TcpManualSuccess& e) {
        line.add("mask", e.mask)
            .add("health_text", e.health_text)
            .add("description", e.description);
    }
    static void payload(JsonLine& line, const ev::TcpRawReply& e) {
        line.add("command", e.command).add("response", e.response);
    }
    static void payload(JsonLine& line, const ev::InputCommandReply& e) {
        line.add("command", e.command).add("response", e.response);
    }
    // No payload.
    static void payload(JsonLine&, const ev::ManualFinished&) {}
    static void payload(JsonLine&, const ev::BaudChangeFinished&) {}
    static void payload(JsonLine&, const ev::TcpManualFinished&) {}
    static void payload(JsonLine&, const ev::InputReadFinished&) {}
    static void payload(JsonLine&, const ev::InputCommandFinished&) {}
};

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The inputs tab has no log pane; the command line prints the texts its labels show instead.
std::optional<std::string> input_label(const Event& event) {
    if (const auto* e = std::get_if<ev::InputMask>(&event)) {
        const int mask = e->mask & 0xFF;
        return "M\u00E1scara DI: 0x" + hex2(mask) + "  (" + std::to_string(mask) + ")";
    }
    if (const auto* e = std::get_if<ev::InputStatus>(&event)) {
        return e->text;
    }
    if (const auto* e = std::get_if<ev::InputCommandReply>(&event)) {
        return "> " + e->command + "    < " + trimmed(e->response);
    }
    if (const auto* e = std::get_if<ev::InputCommandError>(&event)) {
        return e->text;
    }
    return std::nullopt;
}

}  // namespace

std::string event_json(const Event& event) {
    return std::visit(JsonOf{}, event);
}

Output::Output(bool json, std::FILE* out, std::FILE* err, bool progress)
    : json_(json), out_(out), err_(err), progress_(progress) {}

Output::~Output() {
    clear_progress();
}

void Output::entry(const std::string& text) {
    if (!json_) {
        print_entry(text);
    }
}

void Output::event(const Event& event) {
    if (json_) {
        std::fputs((event_json(event) + "\n").c_str(), out_);
        std::fflush(out_);
    } else if (auto text = log_entry(event)) {
        print_entry(*text);
    } else if (auto label = input_label(event)) {
        print_entry(*label);
    }
    update_progress(event);
}

void Output::print_entry(const std::string& text) {
    clear_progress();
    const std::string stamp =
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    std::fputs(("[" + stamp + "] " + text + "\n").c_str(), out_);
    std::fflush(out_);
    draw_progress();
}

void Output::rejected(const ValidationFailure& failure) {
    if (json_) {
        std::fputs((JsonLine()
                        .add("event", "validation_error")
                        .add("title", failure.title)
                        .add("text", failure.text)
                        .str() +
                    "\n")
                       .c_str(),
                   out_);
        std::fflush(out_);
        return;
    }
    clear_progress();
    std::fputs((failure.title + ": " + failure.text + "\n").c_str(), err_);
    std::fflush(err_);
}

void Output::confirmation_required(const std::string& title, const std::string& text,
                                   const std::string& how_to_confirm) {
    if (json_) {
        std::fputs((JsonLine()
                        .add("event", "confirmation_required")
                        .add("title", title)
                        .add("text", text)
                        .str() +
                    "\n")
                       .c_str(),
                   out_);
    } else {
        std::fputs((title + "\n\n" + text + "\n\n" + how_to_confirm + "\n").c_str(), out_);
    }
    std::fflush(out_);
}

void Output::report_saved(const std::string& path, const std::string& verdict) {
    if (!json_) {
        print_entry("Informe guardado en " + path + ": " + verdict + ".");
        return;
    }
    std::fputs(
        (JsonLine().add("event", "report_saved").add("file", path).add("verdict", verdict).str() +
         "\n")
            .c_str(),
        out_);
    std::fflush(out_);
}

void Output::report_failed(const std::string& text) {
    if (json_) {
        std::fputs((JsonLine().add("event", "report_error").add("text", text).str() + "\n").c_str(),
                   out_);
        std::fflush(out_);
        return;
    }
    clear_progress();
    std::fputs(("Informe: " + text + "\n").c_str(), err_);
    std::fflush(err_);
}

void Output::result(int exit_code) {
    clear_progress();
    if (json_) {
        std::fputs((JsonLine().add("event", "result").add("exit", exit_code).str() + "\n").c_str(),
                   out_);
        std::fflush(out_);
    }
}

void Output::update_progress(const Event& event) {
    if (!progress_) {
        return;
    }
    std::visit(
        [this](const auto& e) {
            using Kind = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Kind, ev::Status> || std::is_same_v<Kind, ev::TcpStatus> ||
                          std::is_same_v<Kind, ev::BaudChangeProgress> ||
                          std::is_same_v<Kind, ev::Fatal> || std::is_same_v<Kind, ev::TcpFatal>) {
                status_ = e.text;
            } else if constexpr (std::is_same_v<Kind, ev::Relay>) {
                current_ = "Tarjeta " + std::to_string(e.card_index + 1) + ", ID " +
                           std::to_string(e.slave_id) + ": K" + std::to_string(e.bit + 1) +
                           " (bit " + std::to_string(e.bit) + ") " + std::to_string(e.step) + "/" +
                           std::to_string(e.total);
            } else if constexpr (std::is_same_v<Kind, ev::TcpRelay>) {
                current_ = "K" + std::to_string(e.bit + 1) + " (bit " + std::to_string(e.bit) +
                           ") " + std::to_string(e.step) + "/" + std::to_string(e.total);
            } else if constexpr (std::is_same_v<Kind, ev::Successful> ||
                                 std::is_same_v<Kind, ev::TcpSuccessful>) {
                successful_ = e.count;
            } else if constexpr (std::is_same_v<Kind, ev::Cycles> ||
                                 std::is_same_v<Kind, ev::TcpCycles>) {
                cycles_ = e.count;
            } else if constexpr (std::is_same_v<Kind, ev::Errors> ||
                                 std::is_same_v<Kind, ev::TcpErrors>) {
                errors_ = e.count;
            }
        },
        event);
    counters_ = "Comandos correctos: " + std::to_string(successful_) +
                "  Ciclos: " + std::to_string(cycles_) + "  Errores: " + std::to_string(errors_);
    draw_progress();
}

void Output::draw_progress() {
    if (!progress_ || (status_.empty() && current_.empty())) {
        return;
    }
    std::string line = current_.empty() ? status_ : current_ + "  " + counters_;
    if (line.size() > 150) {
        line.resize(150);
    }
    std::fputs(("\r\x1b[K" + line).c_str(), err_);
    std::fflush(err_);
    progress_shown_ = true;
}

void Output::clear_progress() {
    if (progress_shown_) {
        std::fputs("\r\x1b[K", err_);
        std::fflush(err_);
        progress_shown_ = false;
    }
}

}  // namespace velquor::cli
