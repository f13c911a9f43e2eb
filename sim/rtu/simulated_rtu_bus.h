#pragma once
// A simulated RS-485 bus of Velquor relay cards behind a real pseudo-terminal, for the integration
// tests, the benchmarks and as a stand-in for hardware. The program opens port_path() (a /dev/pts/N
// path) with its own serial-port code; a background thread plays the adapter and the cards on the
// master side.
//
//   velquor::sim::SimulatedRtuBus bus;          // opens the pty and starts serving
//   bus.add_card({.slave_id = 1, .baud_code = 3});
//   auto port = velquor::rtu::open_serial_port(bus.port_path(), 9600);
//   velquor::rtu::write_relay_mask(*port, 1, 0x05);
//   EXPECT_EQ(bus.card(1).mask, 0x05);
//
// Cards. Each has a slave ID, a relay mask (eight coils) and a baud code (holding register 8). They
// answer function 03 (register 8 reads the code, any other register reads 0) and function 15
// (coils 0 to 7, one data byte; anything else gets exception 02), and obey the function-06
// broadcast to address 0 that writes register 8 (codes 0 to 7). A card hears and answers only when
// the line rate equals the rate of its code; a card at another rate stays silent and ignores the
// broadcast too, as on a real bus.
//
// Line rate. A pty has no baud timing, so the bus reads the rate the PC side set from the slave
// side's termios (the bus keeps a slave descriptor open for its whole life, which also keeps the
// pty from hanging up before the program opens it). set_line_rate() overrides that; a speed that
// is not one of the eight bus rates means no card hears anything.
//
// Faults. Per card (CardFaults): exception replies, silence, a bad CRC, answering as another ID,
// answering late, a verbatim reply of any bytes (wrong lengths, long replies), answering only every
// other request, a saved baud code other than the one in use. For the adapter (AdapterFaults): echo
// of every request, stray bytes before a reply, extra bytes after it, a reply split into pieces
// with gaps, silence, a delay, an unplug in the middle of a reply. A card that is silent or whose
// reply is spoilt still carries out the request (it was received; only the answer is lost); an
// exception reply means it was not carried out.
//
// Log. Every frame taken off the line is logged in arrival order, whoever it was for and whether
// anyone answered, for traffic-order assertions; the log is thread-safe. It keeps the newest
// kKeptFrames frames and counts all of them.
//
// Unplug. unplug() closes the master side at once (pending replies are dropped); the program's
// port then sees a hang-up on its next read or write. Destruction stops the thread and closes
// both sides.
//
// For a person watching the bus (the simulator program): a trace callback sees every frame taken
// off the line with what came of it, leave_unanswered() holds back the next replies, and
// set_cards_connected(false) pulls the cable between the adapter and the cards (the pty stays).
//
// Frames on the line are delimited by the Modbus length of their function (the four-byte
// requests 07, 11, 12 and 17 included) and a good CRC; a function of no known length ends at 20 ms
// of silence. A byte that starts no frame, or a partial frame followed by 20 ms of silence, is
// dropped, like a card resynchronising on the silent interval. A card answers every function it
// does not have with exception 01. Every method may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"

namespace velquor::sim {

struct CardConfig {
    int slave_id = 1;
    int baud_code = 3;  // 9600 bit/s
    std::uint8_t mask = 0;
};

struct CardFaults {
    std::optional<std::uint8_t> exception_code{};  // answer 03 and 15 with this exception
    bool silent = false;                           // never answer
    bool corrupt_crc = false;                      // flip the last CRC byte of every reply
    std::optional<std::uint8_t> answer_as_id{};    // put this ID in the reply (CRC made to match)
    std::chrono::milliseconds delay{0};            // wait before answering
    std::optional<Bytes> raw_reply{};              // send exactly these bytes instead of the reply
    bool answer_every_other = false;               // answer the 1st, 3rd, 5th... request it hears
    // Register 8 reads this instead of the code the card listens by: a code saved that takes
    // effect at the next power-up.
    std::optional<std::uint16_t> saved_code{};
};

struct AdapterFaults {
    bool echo = false;                       // hand every request back before any reply
    Bytes stray_before_reply{};              // bytes sent just before each reply
    Bytes extra_after_reply{};               // bytes sent right after each reply
    std::size_t split_piece = 0;             // >0: send replies in pieces of this many bytes
    std::chrono::milliseconds split_gap{0};  // pause between pieces
    bool silent = false;                     // swallow every reply (the echo still comes)
    std::chrono::milliseconds delay{0};      // extra wait before each reply
    // Set: the next reply goes out only up to this many bytes, then the adapter is unplugged there
    // (0: unplugged just before the reply).
    std::optional<std::size_t> unplug_mid_reply{};
};

struct CardState {
    int slave_id = 0;
    int baud_code = 0;
    std::uint8_t mask = 0;
};

struct LoggedFrame {
    std::chrono::steady_clock::time_point time;
    Bytes frame{};      // CRC included
    int line_rate = 0;  // the line rate when it arrived, 0 when not one of the bus rates
    bool answered = false;
};

// One frame taken off the line and what came of it.
struct BusExchange {
    Bytes request{};    // CRC included
    int line_rate = 0;  // as in LoggedFrame
    // The reply the addressed card built, before any adapter fault; empty when no card answered
    // (none at that ID and rate, a silent card, a broadcast, a held-back reply, no cards
    // connected).
    std::optional<Bytes> reply{};
    bool held_back = false;          // a card would have answered; leave_unanswered() kept it back
    bool cards_connected = true;     // false: nobody heard the frame
    std::vector<CardState> cards{};  // every card once the frame was carried out, by ID
};

class SimulatedRtuBus {
  public:
    // Opens the pseudo-terminal (raw on both sides) and starts serving. Throws std::system_error
    // when no pty can be made.
    SimulatedRtuBus();
    ~SimulatedRtuBus();
    SimulatedRtuBus(const SimulatedRtuBus&) = delete;
    SimulatedRtuBus& operator=(const SimulatedRtuBus&) = delete;

    // How many of the newest frames the log keeps for received(); older ones are let go, so a bus
    // serving for hours holds as little as one serving for a second.
    static constexpr std::size_t kKeptFrames = 1000;

    // The path the program opens, e.g. "/dev/pts/7".
    const std::string& port_path() const { return port_path_; }

    // Adds a card, or replaces the one with the same ID.
    void add_card(const CardConfig& card);
    void remove_card(int slave_id);
    // Snapshot of a card; throws std::out_of_range for an unknown ID.
    CardState card(int slave_id) const;
    void set_card_mask(int slave_id, std::uint8_t mask);
    void set_card_baud_code(int slave_id, int baud_code);
    void set_card_faults(int slave_id, const CardFaults& faults);
    void set_adapter_faults(const AdapterFaults& faults);

    // The rate the PC side is at: the slave side's termios speed unless overridden.
    int line_rate() const;
    void set_line_rate(int baud_rate);
    void follow_port_rate();

    // true: a reply leaves only once the request and the reply would have crossed the line at its
    // rate (11 bits a character, counted from the request's arrival), as on a real bus; a pty
    // itself carries bytes at once. Off by default.
    void set_wire_timing(bool on);

    // Bytes to the PC side right now, outside any request (noise on the line).
    void send_to_pc(const Bytes& bytes);

    // The newest frames logged (at most kKeptFrames) since construction or clear_log(), in
    // arrival order.
    std::vector<LoggedFrame> received() const;
    // The kept frames addressed to slave_id (not broadcasts), in arrival order.
    std::vector<Bytes> received_by(int slave_id) const;
    // Waits until at least `count` frames were logged since construction or clear_log(), kept or
    // not; false when the time-out passes first.
    bool wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const;
    void clear_log();

    // Called on the serving thread after each frame has been answered (or not), with no lock of
    // the bus held. Empty: no trace.
    void set_trace(std::function<void(const BusExchange&)> trace);

    // The next `count` frames a card would answer are carried out but get no reply.
    void leave_unanswered(std::size_t count);
    std::size_t unanswered_left() const;

    // false: no card hears anything (the adapter still echoes when told to); true again: the
    // cards are back, with the state they had.
    void set_cards_connected(bool connected);
    bool cards_connected() const;

    // Closes the master side now: the adapter is unplugged. Idempotent.
    void unplug();
    bool unplugged() const;

  private:
    struct Card {
        CardState state;
        CardFaults faults;
        std::size_t requests_heard = 0;
    };

    void serve();
    void handle_frame(const Bytes& frame);
    // Puts a card's reply on the line with the adapter's faults.
    void put_reply(const AdapterFaults& adapter, std::chrono::microseconds delay,
                   const Bytes& reply);
    std::optional<Bytes> card_reply(Card& card, const Bytes& frame);
    void send(const Bytes& bytes);
    bool pause(std::chrono::microseconds duration);  // false when stopping or unplugging
    int termios_rate() const;
    void close_master();
    void wake();

    std::string port_path_;
    int master_fd_ = -1;
    int slave_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};

    mutable std::mutex mutex_;  // cards, faults, log, flags
    mutable std::condition_variable changed_;
    std::map<int, Card> cards_;
    AdapterFaults adapter_;
    std::optional<int> line_rate_override_;
    std::deque<LoggedFrame> log_;
    std::size_t logged_ = 0;  // frames logged since the last clear_log(), kept or not
    std::function<void(const BusExchange&)> trace_;
    std::size_t unanswered_left_ = 0;
    bool cards_connected_ = true;
    bool wire_timing_ = false;
    bool stopping_ = false;
    bool unplug_requested_ = false;
    bool unplugged_ = false;

    std::mutex write_mutex_;  // writes to the master side, and its closing
    std::thread thread_;
};

}  // namespace velquor::sim
