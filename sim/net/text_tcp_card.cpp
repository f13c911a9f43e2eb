/*
 * Answers one line-based text command at a time for a simulated card whose whole state is a bit
 * mask, a health flag and an uptime figure. request_length cuts a request out of the received
 * bytes, and respond strips its line end, decides whether a fault applies, has carry_out read or
 * change the state, then shapes the reply line and its delivery. Tests reach the same state
 * through the setters, so both sides take state_mutex_.
 */
#include "sim/net/text_tcp_card.h"

#include <algorithm>
#include <utility>

#include "common/ascii_digits.h"

namespace velquor::sim {

namespace {

// The view points into the request's own bytes, so it must not outlive them. The LF has to go
// first, as only then is the CR of "PING\r\n" the last character.
std::string_view command_of(const Bytes& request) {
    std::string_view line(reinterpret_cast<const char*>(request.data()), request.size());
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<unsigned> number_in(std::string_view text, unsigned low, unsigned high) {
    const auto value = velquor::parse_ascii_digits(text);
    if (!value || !value->within(low, high)) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value->saturated);
}

const char* on_off(bool on) {
    return on ? "ON" : "OFF";
}

}  // namespace

TextTcpCard::TextTcpCard(TextCardKind kind, std::uint16_t listen_port)
    : LoopbackCardServer(listen_port), kind_(kind) {
    // Started from the constructor body, once the members and overrides that serving a request
    // relies on are in place.
    start();
}

TextTcpCard::~TextTcpCard() {
    // Stops serving here, while the mutex, the state and the overrides still exist; by the base
    // destructor they are gone.
    stop();
}

std::uint8_t TextTcpCard::mask() const {
    std::lock_guard lock(state_mutex_);
    return mask_;
}

void TextTcpCard::set_mask(std::uint8_t mask) {
    std::lock_guard lock(state_mutex_);
    mask_ = mask;
}

bool TextTcpCard::io_ok() const {
    std::lock_guard lock(state_mutex_);
    return io_ok_;
}

void TextTcpCard::set_io_ok(bool ok) {
    std::lock_guard lock(state_mutex_);
    io_ok_ = ok;
}

void TextTcpCard::set_uptime_s(std::uint32_t seconds) {
    std::lock_guard lock(state_mutex_);
    uptime_s_ = seconds;
}

std::vector<std::string> TextTcpCard::commands() const {
    std::vector<std::string> result;
    for (const Bytes& request : requests()) {
        result.emplace_back(command_of(request));
    }
    return result;
}

void TextTcpCard::set_faults(TextCardFaults faults) {
    std::lock_guard lock(state_mutex_);
    faults_ = std::move(faults);
}

// Counts the LF itself: "PING\r\nSTA" gives 6, leaving "STA" for the next request. A found LF
// gives at least 1, so 0 can only mean that the line is still incomplete.
std::size_t TextTcpCard::request_length(const Bytes& pending) const {
    const auto lf = std::find(pending.begin(), pending.end(), std::uint8_t{'\n'});
    return lf == pending.end() ? 0 : static_cast<std::size_t>(lf - pending.begin()) + 1;
}

// Carries the command out; called with state_mutex_ held.
std::string TextTcpCard::carry_out(std::string_view command) {
    const std::string io = io_ok_ ? "IO=OK" : "IO=ERROR";
    const std::string uptime = " UPTIME=" + std::to_string(uptime_s_);
    // Taken before any command runs, so the branches that write mask_ must format it again for
    // their reply.
    const std::string mask = std::to_string(mask_);
    if (command == "PING") {
        return "OK PONG";
    }
    if (kind_ == TextCardKind::input) {
        if (command == "STATUS") {
            return "OK FW=1.3.0 INPUT_MASK=" + mask + " " + io + uptime;
        }
        if (command == "HELP") {
            return "OK CMDS=PING,STATUS,GET,HELP";
        }
        if (command.starts_with("GET ")) {
            const auto input = number_in(command.substr(4), 1, 8);
            if (!input) {
                return "ERR BAD_ARGUMENT";
            }
            return "OK DI" + std::to_string(*input) + "=" + on_off(mask_ >> (*input - 1) & 1) +
                   " MASK=" + mask;
        }
        // Returning here keeps the input card from the writing commands below.
        return "ERR UNKNOWN_COMMAND";
    }
    if (command == "STATUS") {
        return "OK FW=2.7.4 MASK=" + mask + " " + io + uptime;
    }
    if (command == "HELP") {
        return "OK CMDS=PING,STATUS,HELP,GET,RELAY,ALL,MASK,HEARTBEAT";
    }
    if (command == "HEARTBEAT") {
        return "OK HEARTBEAT";
    }
    if (command == "ALL ON" || command == "ALL OFF") {
        mask_ = command == "ALL ON" ? 0xFF : 0x00;
        return "OK MASK=" + std::to_string(mask_);
    }
    if (command.starts_with("GET ")) {
        const auto relay = number_in(command.substr(4), 1, 8);
        if (!relay) {
            return "ERR BAD_ARGUMENT";
        }
        return "OK K" + std::to_string(*relay) + "=" + on_off(mask_ >> (*relay - 1) & 1) +
               " MASK=" + mask;
    }
    if (command.starts_with("RELAY ")) {
        const std::string_view rest = command.substr(6);
        const auto space = rest.find(' ');
        const auto relay = number_in(rest.substr(0, space), 1, 8);
        // "RELAY 3" has no space after the number, so the state stays empty and is refused as a
        // bad argument.
        const std::string_view state =
            space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        if (!relay || (state != "ON" && state != "OFF")) {
            return "ERR BAD_ARGUMENT";
        }
        // Relay 3 is bit 2, 0x04: with mask 5, OFF leaves 1.
        const auto bit = static_cast<std::uint8_t>(1u << (*relay - 1));
        mask_ = state == "ON" ? (mask_ | bit) : static_cast<std::uint8_t>(mask_ & ~bit);
        return "OK MASK=" + std::to_string(mask_);
    }
    if (command.starts_with("MASK ")) {
        const auto value = number_in(command.substr(5), 0, 255);
        if (!value) {
            return "ERR BAD_ARGUMENT";
        }
        mask_ = static_cast<std::uint8_t>(*value);
        return "OK MASK=" + std::to_string(mask_);
    }
    return "ERR UNKNOWN_COMMAND";
}

LoopbackCardServer::Reply TextTcpCard::respond(const Bytes& request) {
    // Held to the end because fault may refer to faults_ itself, which set_faults could otherwise
    // replace midway.
    std::lock_guard lock(state_mutex_);
    const std::string_view command = command_of(request);

    bool faulty = !faults_.when || faults_.when(command);
    // With times at 1, the first selected command takes it to 0 and is still faulty; the next
    // finds 0 and is answered normally.
    if (faulty && faults_.times) {
        if (*faults_.times == 0) {
            faulty = false;
        } else {
            --*faults_.times;
        }
    }
    const TextCardFaults none;
    const TextCardFaults& fault = faulty ? faults_ : none;

    std::string line;
    if (fault.refusal) {
        line = "ERR " + *fault.refusal;
    } else {
        line = carry_out(command);
        if (fault.reply_line) {
            line = *fault.reply_line;
        }
    }
    if (fault.non_ascii) {
        line += '\xE9';
    }
    // The comparison also keeps the unsigned subtraction from wrapping. With pad_to 64, "OK PONG"
    // and CR LF take 9 bytes, so 55 are added; after_line is not counted.
    if (fault.pad_to > line.size() + fault.line_end.size()) {
        line.append(fault.pad_to - line.size() - fault.line_end.size(), 'X');
    }
    const std::string wire = line + fault.line_end + fault.after_line;
    return Reply{Bytes(wire.begin(), wire.end()), fault.delivery};
}

}  // namespace velquor::sim
