// velquor-card-sim rtu: the simulated RS-485 bus on a pseudo-terminal, one trace line per frame.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

#include "rtu/frames.h"
#include "sim/card_sim_cards.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace velquor::sim {

namespace {

constexpr int kDefaultBaudCode = 3;  // 9600 bit/s, what the cards leave the factory with

// The code can come straight from a register write on the wire, which carries any 16-bit value, so
// one outside the table becomes "?" instead of a bad index.
std::string rate_of_code(int code) {
    if (code < 0 || code >= static_cast<int>(rtu::RS485_BAUD_RATES.size())) {
        return "?";
    }
    return std::to_string(rtu::RS485_BAUD_RATES[static_cast<std::size_t>(code)]);
}

// Needs at least the address and function bytes. Each known function is decoded only when the
// length fits; anything else ends as a hex dump, so an odd frame still shows up in the trace.
std::string describe_request(const Bytes& frame) {
    const int function = frame[1];
    // Eight bytes are the address, the function, two 16-bit fields and the two CRC bytes. A first
    // register of 0 with a count of 8 is printed as 0 to 7.
    if (function == rtu::FC_READ_HOLDING_REGISTERS && frame.size() == 8) {
        const int first = get_u16(frame, 2);
        const int count = get_u16(frame, 4);
        return count == 1 ? "FC03 leer registro " + std::to_string(first)
                          : "FC03 leer registros " + std::to_string(first) + " a " +
                                std::to_string(first + count - 1);
    }
    if (function == rtu::FC_WRITE_SINGLE_REGISTER && frame.size() == 8) {
        const int value = get_u16(frame, 4);
        if (get_u16(frame, 2) == rtu::BAUD_RATE_REGISTER) {
            return "FC06 código de velocidad " + std::to_string(value) + " (" +
                   rate_of_code(value) + ")";
        }
        return "FC06 registro " + std::to_string(get_u16(frame, 2)) + " = " + std::to_string(value);
    }
    // Seven bytes come before the coil data and two CRC bytes after it, hence 9 plus the byte
    // count in frame[6]. Eight relays need one data byte, so 10 in all. The minimum size is tested
    // first so that frame[6] exists.
    if (function == rtu::FC_WRITE_MULTIPLE_COILS && frame.size() >= 9 &&
        frame.size() == 9u + frame[6]) {
        const int start = get_u16(frame, 2);
        const int quantity = get_u16(frame, 4);
        const std::string range = bit_range(start, quantity, "K");
        return "FC15 escribir relés" + range + (range.empty() ? " " : ": ") +
               bits_with_names(Bytes(frame.begin() + 7, frame.end() - 2), start, quantity, "K");
    }
    return "función " + hex_byte(static_cast<unsigned>(function)) + " (" + hex_dump(frame) + ")";
}

// The exception test comes first because an exception reply carries the function code with the top
// bit set, 0x83 for function 3, and its third byte is the exception code.
std::string describe_reply(const Bytes& reply) {
    if (reply.size() >= 3 && (reply[1] & rtu::EXCEPTION_BIT) != 0) {
        return "excepción " + hex_byte(reply[2]);
    }
    if (reply.size() >= 5 && reply[1] == rtu::FC_READ_HOLDING_REGISTERS) {
        std::string values;
        // Stops at the byte count or before the CRC, whichever comes first. In a 7-byte reply with
        // a count of 2, at = 3 is read and at = 5 ends the loop.
        for (std::size_t at = 3; at + 1 < reply.size() - 2 && at < 3u + reply[2]; at += 2) {
            values += (values.empty() ? "" : " ") + std::to_string(get_u16(reply, at));
        }
        return "valor " + values;
    }
    if (reply.size() >= 2 && reply[1] == rtu::FC_WRITE_MULTIPLE_COILS) {
        return "confirmado";
    }
    return hex_dump(reply);
}

// The pointer goes into the given vector and is valid only as long as that vector; nullptr means
// no card has the ID.
const CardState* find_card(const std::vector<CardState>& cards, int slave_id) {
    for (const CardState& card : cards) {
        if (card.slave_id == slave_id) {
            return &card;
        }
    }
    return nullptr;
}

std::string card_line(const CardState& card) {
    return "ID " + std::to_string(card.slave_id) + ": código " + std::to_string(card.baud_code) +
           " (" + rate_of_code(card.baud_code) + " bit/s), relés " +
           mask_with_names(card.mask, "K");
}

// Removes the link at exit, but only while it still points at this bus's pty.
class PtyLink {
  public:
    PtyLink() = default;
    // Throws when the path is taken or the link cannot be made. The destructor does not run for an
    // object whose constructor threw, so whatever stood at the path is left alone.
    PtyLink(std::string path, std::string target)
        : path_(std::move(path)), target_(std::move(target)) {
        struct stat info {};
        // lstat looks at the path itself, so a link whose target is gone still counts as present;
        // the stat below follows the link and fails exactly for such a one.
        if (::lstat(path_.c_str(), &info) == 0) {
            struct stat pointed {};
            // A dangling link is what a simulator killed without notice leaves; take its place.
            if (!S_ISLNK(info.st_mode) || ::stat(path_.c_str(), &pointed) == 0) {
                throw std::runtime_error("la ruta " + path_ +
                                         " ya existe; bórrela o elija otra con --link");
            }
            ::unlink(path_.c_str());
        }
        // symlink never replaces an existing entry, so a path created by someone else since the
        // check above ends in this error.
        if (::symlink(target_.c_str(), path_.c_str()) != 0) {
            throw std::runtime_error("no se pudo crear el enlace " + path_ + ": " +
                                     std::strerror(errno));
        }
    }
    // A copy would remove the same link a second time. Declaring these also rules out moving,
    // which is why the owner builds the link in place with emplace.
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;
    ~PtyLink() {
        if (path_.empty()) {
            return;
        }
        char pointed[4096];
        const ssize_t length = ::readlink(path_.c_str(), pointed, sizeof pointed);
        // readlink adds no terminating zero, so the length bounds the string. Another target means
        // the path has since been taken over and must stay.
        if (length > 0 && std::string(pointed, static_cast<std::size_t>(length)) == target_) {
            ::unlink(path_.c_str());
        }
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string target_;
};

class RunningRtuBus final : public RunningCard {
  public:
    // The cards and adapter faults are set up before the trace callback is installed. The callback
    // captures this, so the object must stay at one address for its whole life.
    RunningRtuBus(const RtuBusOptions& options, LinePrinter& printer)
        : ids_(options.ids), dead_(options.dead.begin(), options.dead.end()), printer_(printer) {
        std::sort(ids_.begin(), ids_.end());
        // Only live cards are added to the bus. Dead ones are merely remembered in dead_, so that
        // status and traces can tell them from IDs nobody has.
        for (const int id : options.ids) {
            const auto code = options.baud_codes.find(id);
            bus_.add_card(
                {.slave_id = id,
                 .baud_code = code == options.baud_codes.end() ? kDefaultBaudCode : code->second});
        }
        AdapterFaults adapter;
        adapter.echo = options.echo;
        if (options.noise) {
            adapter.stray_before_reply = {0xFF, 0x00, 0x55};
            adapter.extra_after_reply = {0x00, 0xFF};
        }
        if (options.split) {
            adapter.split_piece = 3;
            adapter.split_gap = std::chrono::milliseconds(3);
        }
        adapter.delay = std::chrono::milliseconds(options.delay_ms);
        bus_.set_adapter_faults(adapter);
        // Needs the bus to exist already, since the link points at its pty. A refused path throws
        // out of the constructor.
        if (!options.link.empty()) {
            link_.emplace(options.link, bus_.port_path());
        }
        bus_.set_trace([this](const BusExchange& exchange) { printer_.print(trace(exchange)); });
    }

    // Gives the pty's own path even when --link made a symbolic link to it.
    std::string ready_text() const override { return bus_.port_path(); }

    // Live cards come first in ID order, then the dead ones; the unplugged and quiet lines appear
    // only while they apply.
    std::vector<std::string> status() const override {
        std::string where = "Bus RTU en " + bus_.port_path();
        if (link_) {
            where += " (enlace " + link_->path() + ")";
        }
        // A rate of zero or less is shown as a speed the simulator does not support.
        const int rate = bus_.line_rate();
        where +=
            ", línea a " + (rate > 0 ? std::to_string(rate) + " bit/s" : "velocidad no admitida");
        std::vector<std::string> lines = {where};
        for (const int id : ids_) {
            lines.push_back("  " + card_line(bus_.card(id)));
        }
        for (const int id : dead_) {
            lines.push_back("  ID " + std::to_string(id) + ": muerta (nunca responde)");
        }
        if (!bus_.cards_connected()) {
            lines.push_back("  desconectado (unplug): ninguna tarjeta oye nada");
        }
        if (const std::size_t left = bus_.unanswered_left(); left > 0) {
            lines.push_back("  quiet: " + std::to_string(left) + " peticiones más sin respuesta");
        }
        return lines;
    }

    std::vector<std::string> help_lines() const override {
        return {"mask ID N        relés de la tarjeta ID (N decimal o 0x..)"};
    }

    // Several cards share the bus, so a mask without an ID is refused. Refusals are thrown as
    // CommandRefused with the text for the user.
    std::string set_mask(std::optional<int> slave_id, std::uint8_t mask) override {
        if (!slave_id) {
            throw CommandRefused("en el bus RTU se escribe: mask ID N");
        }
        // Asked before the bus is, because a dead card was never added there and would otherwise
        // be reported as an unknown ID.
        if (dead_.contains(*slave_id)) {
            throw CommandRefused("el ID " + std::to_string(*slave_id) + " es una tarjeta muerta");
        }
        try {
            bus_.set_card_mask(*slave_id, mask);
        } catch (const std::out_of_range&) {
            throw CommandRefused("no hay tarjeta con ID " + std::to_string(*slave_id));
        }
        return "ID " + std::to_string(*slave_id) + ": relés " + mask_with_names(mask, "K");
    }

    std::string leave_unanswered(std::size_t count) override {
        bus_.leave_unanswered(count);
        return unanswered_text(count);
    }

    // Flips a single flag that plug() flips back; the symbolic link is not touched.
    std::string unplug() override {
        bus_.set_cards_connected(false);
        return "bus desconectado: ninguna tarjeta oye nada hasta plug";
    }

    std::string plug() override {
        bus_.set_cards_connected(true);
        return "bus conectado";
    }

  private:
    // Builds one line such as "ID 1 a 9600: FC03 leer registro 1 -> valor 5 | relés ...". It takes
    // card states from the exchange rather than asking bus_, whose callback it runs in. The
    // request must hold at least its address and function bytes.
    std::string trace(const BusExchange& exchange) const {
        const Bytes& frame = exchange.request;
        const int address = frame[0];
        std::string line =
            address == rtu::BROADCAST_ADDRESS ? "difusión" : "ID " + std::to_string(address);
        line += exchange.line_rate > 0 ? " a " + std::to_string(exchange.line_rate)
                                       : " a velocidad no admitida";
        line += ": " + describe_request(frame) + " -> ";
        const CardState* card = find_card(exchange.cards, address);
        // The order picks the reason shown: causes that silence the whole bus come before those of
        // one card. The dead test must precede the last branch, as dead cards are not among
        // exchange.cards and would read as unknown IDs.
        if (exchange.reply) {
            line += describe_reply(*exchange.reply);
        } else if (!exchange.cards_connected) {
            line += "sin respuesta (bus desconectado)";
        } else if (exchange.held_back) {
            line += "sin respuesta (quiet)";
        } else if (address == rtu::BROADCAST_ADDRESS) {
            line += "difusión, sin respuesta";
        } else if (dead_.contains(address)) {
            line += "sin respuesta (tarjeta muerta)";
        } else if (card != nullptr) {
            // A present, live card that stayed silent is explained by its speed; the line rate at
            // the start of the line lets the reader compare the two.
            line += "sin respuesta (la tarjeta está a " + rate_of_code(card->baud_code) + ")";
        } else {
            line += "sin respuesta (ninguna tarjeta con ese ID)";
        }
        // A broadcast addresses every card, so the codes of all are listed, as in "ID 1=3, ID
        // 2=4", instead of the relays of one.
        if (address == rtu::BROADCAST_ADDRESS) {
            std::string codes;
            for (const CardState& each : exchange.cards) {
                codes += (codes.empty() ? "" : ", ") + std::string("ID ") +
                         std::to_string(each.slave_id) + "=" + std::to_string(each.baud_code);
            }
            line += " | códigos " + codes;
        } else if (card != nullptr) {
            line += " | relés " + mask_with_names(card->mask, "K");
        }
        return line;
    }

    std::vector<int> ids_;
    // Like ids_, filled in the constructor and not changed afterwards, so the trace callback can
    // read it without a lock.
    std::set<int> dead_;
    // Held by reference: the printer must outlive this object, as traces may be printed until bus_
    // is destroyed.
    LinePrinter& printer_;
    // Empty without --link. Members are destroyed in reverse order, so the link is removed after
    // the bus has gone.
    std::optional<PtyLink> link_;
    // Last, so its serving thread (and the traces it prints) ends before the rest goes.
    SimulatedRtuBus bus_;
};

}  // namespace

// Errors while starting, such as a link path already in use, reach the caller as exceptions.
std::unique_ptr<RunningCard> start_simulated_rtu_bus(const RtuBusOptions& options,
                                                     LinePrinter& printer) {
    return std::make_unique<RunningRtuBus>(options, printer);
}

}  // namespace velquor::sim
