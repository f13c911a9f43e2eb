#pragma once
// A simulated text-protocol card on loopback: the relay-output card or the digital-input card,
// answering the commands of the guided catalogues, for the tests, the benchmarks and as a
// stand-in for hardware.
//
//   velquor::sim::TextTcpCard card(velquor::sim::TextCardKind::relay);
//   velquor::VelquorTextClient client(card.host(), card.port(), 0.3);
//   client.connect();
//   client.send_command("RELAY 3 ON");        // "OK MASK=4"; card.mask() is now 4
//   card.set_faults({.refusal = "BUSY"});
//   client.send_command("PING");              // NetworkError "Tarjeta: ERR BUSY"
//   card.commands();                          // {"RELAY 3 ON", "PING"}
//
// A request is everything up to and including a line feed; a CR before the LF is dropped before
// the command is read. Replies end in CR LF. Relay card ({m} the relay mask, {io} "OK" or "ERROR"):
//   PING -> "OK PONG"                 STATUS -> "OK FW=2.7.4 MASK={m} IO={io} UPTIME={s}"
//   HELP -> "OK CMDS=PING,STATUS,HELP,GET,RELAY,ALL,MASK,HEARTBEAT"
//   GET n -> "OK K{n}=ON|OFF MASK={m}"   RELAY n ON|OFF, ALL ON|OFF, MASK v -> "OK MASK={m}"
//   HEARTBEAT -> "OK HEARTBEAT"
// Input card ({m} the input mask):
//   PING -> "OK PONG"                 STATUS -> "OK FW=1.3.0 INPUT_MASK={m} IO={io} UPTIME={s}"
//   GET n -> "OK DI{n}=ON|OFF MASK={m}"  HELP -> "OK CMDS=PING,STATUS,GET,HELP"
// n is 1 to 8 and v 0 to 255, in ASCII digits (judged by their true value, however long); a bad
// argument gets "ERR BAD_ARGUMENT", an unknown command "ERR UNKNOWN_COMMAND". The health token
// follows set_io_ok (the card still obeys writes with a faulty driver).
//
// Faults (TextCardFaults, set_faults): delivery faults (silence, a first piece alone, pieces with
// gaps, a cut with or without a close), an "ERR " refusal, a verbatim reply line, another line end,
// bytes after the line end (extra lines, white space), a non-ASCII byte in the line, a reply padded
// to any length. A fault touches every command unless `when` selects some, and only `times` of them
// when set. A command answered with a spoilt reply or none is still carried out, except for a
// refusal. Every method may be called from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/net/loopback_card_server.h"

namespace velquor::sim {

enum class TextCardKind { relay, input };

struct TextCardFaults {
    Delivery delivery{};
    // Refuse with the line "ERR {refusal}"; the command is not carried out.
    std::optional<std::string> refusal{};
    // Answer with this line (the line end is still added).
    std::optional<std::string> reply_line{};
    std::string line_end = "\r\n";
    // Bytes sent straight after the line end, in the same delivery.
    std::string after_line{};
    // Put the byte E9 (Latin-1 "é") at the end of the line.
    bool non_ascii = false;
    // Pad the line with 'X' so that line and line end take pad_to bytes (0: no padding).
    std::size_t pad_to = 0;
    // Which commands (without CR LF) the faults touch; empty: all. Runs on the thread serving the
    // command, with the card locked: it must not call the card.
    std::function<bool(std::string_view command)> when{};
    // How many touched commands before the card answers normally again; empty: no limit.
    std::optional<std::size_t> times{};
};

class TextTcpCard final : public LoopbackCardServer {
  public:
    // Listens on 127.0.0.1:listen_port (0: any free port).
    explicit TextTcpCard(TextCardKind kind, std::uint16_t listen_port = 0);
    ~TextTcpCard() override;

    TextCardKind kind() const { return kind_; }

    // The relay mask of the relay card, the input mask of the input card.
    std::uint8_t mask() const;
    void set_mask(std::uint8_t mask);
    bool io_ok() const;
    void set_io_ok(bool ok);
    void set_uptime_s(std::uint32_t seconds);

    // The commands received, without their CR LF, in arrival order (see requests() for raw bytes).
    std::vector<std::string> commands() const;

    void set_faults(TextCardFaults faults);
    void clear_faults() { set_faults({}); }

  protected:
    std::size_t request_length(const Bytes& pending) const override;
    Reply respond(const Bytes& request) override;

  private:
    std::string carry_out(std::string_view command);

    const TextCardKind kind_;
    mutable std::mutex state_mutex_;
    std::uint8_t mask_ = 0;
    bool io_ok_ = true;
    std::uint32_t uptime_s_ = 3600;
    TextCardFaults faults_;
};

}  // namespace velquor::sim
