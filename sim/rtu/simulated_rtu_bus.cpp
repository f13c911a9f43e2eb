#include "sim/rtu/simulated_rtu_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "rtu/frames.h"
#include "rtu/wire_time.h"

namespace velquor::sim {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A partial frame followed by this much silence is given up (the RTU inter-frame gap, generous
// because a pty delivers what the program writes in one go).
constexpr milliseconds PARTIAL_FRAME_GIVE_UP{20};

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void make_raw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        throw_errno("tcgetattr");
    }
    ::cfmakeraw(&tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        throw_errno("tcsetattr");
    }
}

int rate_of_speed(speed_t speed) {
    switch (speed) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

// Gives -1 for a code outside the table, unlike the 0 that rate_of_speed gives for a speed it does
// not list, so an unknown code never matches an unknown port rate.
int rate_of_code(int code) {
    if (code < 0 || code >= static_cast<int>(rtu::RS485_BAUD_RATES.size())) {
        return -1;
    }
    return rtu::RS485_BAUD_RATES[static_cast<std::size_t>(code)];
}

// request_length() of a function whose requests have no length of their own to go by.
constexpr std::size_t UP_TO_THE_GAP = static_cast<std::size_t>(-1);

// Length of the request frame that starts the buffer, by the Modbus length of its function; 0 when
// more bytes are needed to tell, UP_TO_THE_GAP for a function of no known length, whose frame ends
// at the silent interval, as a real card frames every request.
std::size_t request_length(const Bytes& rx) {
    if (rx.size() < 2) {
        return 0;
    }
    const auto counted = [&rx](std::size_t at, std::size_t fixed) -> std::size_t {
        return rx.size() <= at ? 0 : fixed + rx[at];
    };
    switch (rx[1]) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x08:
            return 8;
        case 0x07:
        case 0x0B:
        case 0x0C:
        case 0x11:
            return 4;  // address, function and CRC alone
        case 0x0F:
        case 0x10:
            return counted(6, 9);
        case 0x14:
        case 0x15:
            return counted(2, 5);
        case 0x16:
            return 10;
        case 0x17:
            return counted(10, 13);
        case 0x18:
            return 6;
        default:
            return UP_TO_THE_GAP;
    }
}

}  // namespace

SimulatedRtuBus::SimulatedRtuBus() {
    master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_fd_ < 0) {
        throw_errno("posix_openpt");
    }
    try {
        if (::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0) {
            throw_errno("grantpt/unlockpt");
        }
        char name[128];
        if (::ptsname_r(master_fd_, name, sizeof name) != 0) {
            throw_errno("ptsname_r");
        }
        port_path_ = name;
        make_raw(master_fd_);
        // Held for the bus's whole life: without an open slave the master sees a hang-up, and its
        // termios is where the program's rate can be read. Raw at once, so nothing the bus sends
        // before the program opens the port is echoed back by the slave's line discipline.
        slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_fd_ < 0) {
            throw_errno("open pty slave");
        }
        make_raw(slave_fd_);
        // send() relies on EAGAIN to notice that nobody reads, so the master must not block.
        const int flags = ::fcntl(master_fd_, F_GETFL);
        if (flags < 0 || ::fcntl(master_fd_, F_SETFL, flags | O_NONBLOCK) != 0) {
            throw_errno("fcntl");
        }
        // Non-blocking at both ends: serve() empties the pipe until read fails, and wake() must
        // not hang on a full one.
        if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw_errno("pipe2");
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the descriptors opened so far are
        // closed here.
        for (int fd : {master_fd_, slave_fd_, wake_pipe_[0], wake_pipe_[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw;
    }
    thread_ = std::thread([this] { serve(); });
}

SimulatedRtuBus::~SimulatedRtuBus() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a pause() between testing the flag and going to sleep cannot
        // miss the notification.
        stopping_ = true;
    }
    changed_.notify_all();
    wake();
    thread_.join();
    close_master();
    ::close(slave_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
}

void SimulatedRtuBus::wake() {
    const char byte = 1;
    // A failed write to a full pipe can be ignored, as the bytes already in it wake poll() just
    // the same.
    [[maybe_unused]] const auto written = ::write(wake_pipe_[1], &byte, 1);
}

void SimulatedRtuBus::add_card(const CardConfig& config) {
    std::lock_guard lock(mutex_);
    cards_[config.slave_id] = Card{CardState{config.slave_id, config.baud_code, config.mask}, {}};
}

void SimulatedRtuBus::remove_card(int slave_id) {
    std::lock_guard lock(mutex_);
    cards_.erase(slave_id);
}

CardState SimulatedRtuBus::card(int slave_id) const {
    std::lock_guard lock(mutex_);
    // at() throws for an ID that was not added; the state is returned as a copy.
    return cards_.at(slave_id).state;
}

void SimulatedRtuBus::set_card_mask(int slave_id, std::uint8_t mask) {
    std::lock_guard lock(mutex_);
    cards_.at(slave_id).state.mask = mask;
}

void SimulatedRtuBus::set_card_baud_code(int slave_id, int baud_code) {
    std::lock_guard lock(mutex_);
    cards_.at(slave_id).state.baud_code = baud_code;
}

void SimulatedRtuBus::set_card_faults(int slave_id, const CardFaults& faults) {
    std::lock_guard lock(mutex_);
    cards_.at(slave_id).faults = faults;
}

void SimulatedRtuBus::set_adapter_faults(const AdapterFaults& faults) {
    std::lock_guard lock(mutex_);
    adapter_ = faults;
}

int SimulatedRtuBus::termios_rate() const {
    termios tio{};
    if (::tcgetattr(slave_fd_, &tio) != 0) {
        return 0;
    }
    return rate_of_speed(::cfgetospeed(&tio));
}

int SimulatedRtuBus::line_rate() const {
    {
        std::lock_guard lock(mutex_);
        if (line_rate_override_) {
            return *line_rate_override_;
        }
    }
    return termios_rate();
}

void SimulatedRtuBus::set_line_rate(int baud_rate) {
    std::lock_guard lock(mutex_);
    line_rate_override_ = baud_rate;
}

void SimulatedRtuBus::follow_port_rate() {
    std::lock_guard lock(mutex_);
    line_rate_override_.reset();
}

void SimulatedRtuBus::set_wire_timing(bool on) {
    std::lock_guard lock(mutex_);
    wire_timing_ = on;
}

void SimulatedRtuBus::send_to_pc(const Bytes& bytes) {
    send(bytes);
}

std::vector<LoggedFrame> SimulatedRtuBus::received() const {
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

std::vector<Bytes> SimulatedRtuBus::received_by(int slave_id) const {
    std::lock_guard lock(mutex_);
    std::vector<Bytes> frames;
    for (const LoggedFrame& entry : log_) {
        // Goes by the address byte alone: broadcasts are not listed under a card's own ID, while
        // frames the card did not hear or answer are.
        if (!entry.frame.empty() && entry.frame[0] == slave_id) {
            frames.push_back(entry.frame);
        }
    }
    return frames;
}

bool SimulatedRtuBus::wait_for_frames(std::size_t count, milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts with logged_, not log_.size(), because the log drops its oldest entries beyond
    // kKeptFrames while the count since clear_log() goes on.
    return changed_.wait_for(lock, timeout, [&] { return logged_ >= count; });
}

void SimulatedRtuBus::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
    logged_ = 0;
}

void SimulatedRtuBus::set_trace(std::function<void(const BusExchange&)> trace) {
    std::lock_guard lock(mutex_);
    trace_ = std::move(trace);
}

void SimulatedRtuBus::leave_unanswered(std::size_t count) {
    std::lock_guard lock(mutex_);
    unanswered_left_ = count;
}

std::size_t SimulatedRtuBus::unanswered_left() const {
    std::lock_guard lock(mutex_);
    return unanswered_left_;
}

void SimulatedRtuBus::set_cards_connected(bool connected) {
    std::lock_guard lock(mutex_);
    cards_connected_ = connected;
}

bool SimulatedRtuBus::cards_connected() const {
    std::lock_guard lock(mutex_);
    return cards_connected_;
}

// Blocks until the serving thread has closed the master side. It must not be called on that
// thread, so not from a trace callback either, as it would wait for itself.
void SimulatedRtuBus::unplug() {
    std::unique_lock lock(mutex_);
    if (unplugged_ || stopping_) {
        return;
    }
    unplug_requested_ = true;
    changed_.notify_all();
    wake();
    // The serving thread closes the master side itself, so no descriptor is closed under a poll()
    // that still uses it; it notices at once, also in the middle of a reply delay.
    changed_.wait(lock, [&] { return unplugged_; });
}

bool SimulatedRtuBus::unplugged() const {
    std::lock_guard lock(mutex_);
    return unplugged_;
}

void SimulatedRtuBus::close_master() {
    // Waits for a send() in progress, so the descriptor is not closed in the middle of a write;
    // the -1 then ends later sends.
    std::lock_guard lock(write_mutex_);
    if (master_fd_ >= 0) {
        ::close(master_fd_);
        master_fd_ = -1;
    }
}

// Sleeps unless a stop or unplug comes first, and returns false in that case. With a duration of
// zero it only tests the flags.
bool SimulatedRtuBus::pause(std::chrono::microseconds duration) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [&] { return stopping_ || unplug_requested_; });
    return !stopping_ && !unplug_requested_;
}

void SimulatedRtuBus::send(const Bytes& bytes) {
    // Held for the whole message, so bytes from send_to_pc() cannot land inside a piece that the
    // serving thread is writing.
    std::lock_guard lock(write_mutex_);
    std::size_t done = 0;
    const auto give_up = Clock::now() + milliseconds(1000);
    while (done < bytes.size() && master_fd_ >= 0) {
        const ssize_t n = ::write(master_fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;  // the slave side is gone; a real line just loses the bytes
        }
        if (Clock::now() > give_up) {
            return;  // nobody reads: drop the rest rather than block the bus
        }
        pollfd out{master_fd_, POLLOUT, 0};
        ::poll(&out, 1, 10);
    }
}

void SimulatedRtuBus::serve() {
    Bytes rx;
    Clock::time_point last_byte = Clock::now();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            if (unplug_requested_ && !unplugged_) {
                close_master();
                unplugged_ = true;
                changed_.notify_all();
            }
        }
        const int fd = master_fd_;  // only this thread changes it once serving
        pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        const int timeout_ms = rx.empty() ? -1 : static_cast<int>(PARTIAL_FRAME_GIVE_UP.count());
        const int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
            }
            continue;  // re-read the flags: stop, unplug
        }
        if (fd < 0) {
            rx.clear();
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint8_t chunk[512];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                rx.insert(rx.end(), chunk, chunk + n);
                last_byte = Clock::now();
            }
        } else if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) {
            // Cannot happen while the bus holds its slave descriptor; avoid a spin if it does.
            pause(milliseconds(10));
        }
        // Take every complete frame off the front of the buffer.
        for (;;) {
            std::size_t length = request_length(rx);
            const bool by_gap = length == UP_TO_THE_GAP;
            if (by_gap || length == 0 || rx.size() < length) {
                // Silence is judged on the line, not on this thread's clock: on a loaded machine
                // the thread may come back later than the give-up time to bytes that followed at
                // once, and a frame cut there is not noise.
                pollfd more{fd, POLLIN, 0};
                const bool waiting = ::poll(&more, 1, 0) == 1 && (more.revents & POLLIN) != 0;
                if (rx.empty() || waiting || Clock::now() - last_byte < PARTIAL_FRAME_GIVE_UP) {
                    break;
                }
                if (!by_gap || rx.size() < 4 || !rtu::has_valid_crc(rx)) {
                    rx.erase(rx.begin());
                    continue;
                }
                length = rx.size();  // what came before the silence is the whole frame
            }
            Bytes frame(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(length));
            if (!rtu::has_valid_crc(frame)) {
                rx.erase(rx.begin());  // resynchronise one byte further on
                continue;
            }
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(length));
            handle_frame(frame);
            if (!pause(milliseconds(0))) {
                break;  // stopping or unplugged: the rest of the line is lost
            }
        }
    }
}

void SimulatedRtuBus::handle_frame(const Bytes& frame) {
    // Read before the block below, because line_rate() locks mutex_ itself.
    const int rate = line_rate();
    AdapterFaults adapter;
    BusExchange exchange{frame, rate};
    std::chrono::microseconds delay{0};
    std::function<void(const BusExchange&)> trace;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the sending, the pauses and the trace can run without mutex_, which
        // pause() takes and a trace may need for the bus's accessors.
        adapter = adapter_;
        trace = trace_;
        exchange.cards_connected = cards_connected_;
        log_.push_back(LoggedFrame{Clock::now(), frame, rate, false});
        ++logged_;
        if (log_.size() > kKeptFrames) {
            log_.pop_front();
        }
        const std::uint8_t address = frame[0];
        if (!cards_connected_) {
            // Nobody hears the frame.
        } else if (address == rtu::BROADCAST_ADDRESS) {
            const bool baud_write = frame[1] == rtu::FC_WRITE_SINGLE_REGISTER &&
                                    frame[2] == (rtu::BAUD_RATE_REGISTER >> 8) &&
                                    frame[3] == (rtu::BAUD_RATE_REGISTER & 0xFF);
            // High byte first: 0x00 0x03 is code 3. The shortest frame is 8 bytes, so these
            // indexes exist.
            const int code = (frame[4] << 8) | frame[5];
            if (baud_write && rate_of_code(code) > 0) {
                for (auto& [id, card] : cards_) {
                    // Only cards set to the line's current rate hear the broadcast; the others
                    // keep their code, and none replies.
                    if (rate_of_code(card.state.baud_code) == rate) {
                        card.state.baud_code = code;
                    }
                }
            }
        } else if (auto found = cards_.find(address);
                   found != cards_.end() && rate_of_code(found->second.state.baud_code) == rate) {
            // The request takes effect here even if the reply is later held back or silenced.
            exchange.reply = card_reply(found->second, frame);
            delay = found->second.faults.delay;
            // The request's time is counted too, since the pty delivers it at once: reading one
            // register takes 8 + 7 = 15 bytes on the wire.
            if (exchange.reply && wire_timing_) {
                delay += std::chrono::duration_cast<std::chrono::microseconds>(
                    rtu::wire_time_s(frame.size() + exchange.reply->size(), rate));
            }
            if (exchange.reply && unanswered_left_ > 0) {
                // A card that would have stayed silent anyway does not use up the count.
                --unanswered_left_;
                exchange.reply.reset();
                exchange.held_back = true;
            }
        }
        if (exchange.reply && !adapter.silent) {
            // Marked before the bytes go out, so the entry stays marked even if an unplug cuts the
            // reply off.
            log_.back().answered = true;
        }
        if (trace) {
            for (const auto& [id, card] : cards_) {
                exchange.cards.push_back(card.state);
            }
        }
    }
    changed_.notify_all();

    // The echo comes before the reply and without its delay, whether or not a card answers.
    if (adapter.echo) {
        send(frame);
    }
    if (exchange.reply && !adapter.silent) {
        put_reply(adapter, delay + adapter.delay, *exchange.reply);
    }
    if (trace) {
        trace(exchange);
    }
}

void SimulatedRtuBus::put_reply(const AdapterFaults& adapter, std::chrono::microseconds delay,
                                const Bytes& reply) {
    if (delay.count() > 0 && !pause(delay)) {
        return;
    }
    Bytes wire = adapter.stray_before_reply;
    wire.insert(wire.end(), reply.begin(), reply.end());
    wire.insert(wire.end(), adapter.extra_after_reply.begin(), adapter.extra_after_reply.end());
    if (adapter.unplug_mid_reply) {
        // min() keeps a limit beyond the reply from growing it: a limit of 3 cuts a 7-byte reply
        // to 3 bytes, and 0 sends nothing.
        wire.resize(std::min(wire.size(), *adapter.unplug_mid_reply));
        send(wire);
        // This is the serving thread, so it unplugs here instead of through unplug(), which waits
        // for this thread.
        std::lock_guard lock(mutex_);
        unplug_requested_ = true;
        close_master();
        unplugged_ = true;
        changed_.notify_all();
        return;
    }
    // Zero means one piece, and must be caught here because the loop below would never advance.
    if (adapter.split_piece == 0) {
        send(wire);
        return;
    }
    for (std::size_t start = 0; start < wire.size(); start += adapter.split_piece) {
        // There is no gap before the first piece. Nine bytes in pieces of 4 go out as 4, 4 and 1.
        if (start != 0 && adapter.split_gap.count() > 0 && !pause(adapter.split_gap)) {
            return;
        }
        const std::size_t end = std::min(wire.size(), start + adapter.split_piece);
        send(Bytes(wire.begin() + static_cast<std::ptrdiff_t>(start),
                   wire.begin() + static_cast<std::ptrdiff_t>(end)));
    }
}

// Called with mutex_ held. Carries the request out and returns the card's reply, if it gives one.
std::optional<Bytes> SimulatedRtuBus::card_reply(Card& card, const Bytes& frame) {
    const std::uint8_t function = frame[1];
    std::uint8_t exception = 0;
    Bytes body;
    // A forced exception is settled before the request is looked at, so the card's mask does not
    // change.
    if (card.faults.exception_code) {
        exception = *card.faults.exception_code;
    } else if (function == rtu::FC_READ_HOLDING_REGISTERS) {
        const int first = (frame[2] << 8) | frame[3];
        const int count = (frame[4] << 8) | frame[5];
        if (count < 1 || count > 125) {
            exception = 0x03;
        } else {
            body = {frame[0], function, static_cast<std::uint8_t>(2 * count)};
            for (int reg = first; reg < first + count; ++reg) {
                // Registers other than the baud rate read as 0. saved_code changes only what is
                // reported, not the rate the card listens at.
                const int value = reg != rtu::BAUD_RATE_REGISTER ? 0
                                  : card.faults.saved_code       ? *card.faults.saved_code
                                                                 : card.state.baud_code;
                body.push_back(static_cast<std::uint8_t>(value >> 8));
                body.push_back(static_cast<std::uint8_t>(value & 0xFF));
            }
        }
    } else if (function == rtu::FC_WRITE_MULTIPLE_COILS) {
        const Bytes expected = {0x00, 0x00, 0x00, 0x08, 0x01};
        // Only a write of all eight coils is accepted: start 0, quantity 8, one data byte, and so
        // 10 bytes with the CRC.
        if (frame.size() != 10 ||
            !std::equal(expected.begin(), expected.end(), frame.begin() + 2)) {
            exception = 0x02;
        } else {
            card.state.mask = frame[7];
            body = {frame[0], function, 0x00, 0x00, 0x00, 0x08};
        }
    } else {
        // This includes a single-register write to one card, as over the wire the baud code
        // changes by broadcast only.
        exception = 0x01;  // illegal function
    }
    if (exception != 0) {
        body = {frame[0], static_cast<std::uint8_t>(function | rtu::EXCEPTION_BIT), exception};
    }
    // requests_heard is tested before it grows, so the first request is answered, the second
    // skipped, the third answered. Skipping comes after the work: a skipped write still changes
    // the mask.
    const bool skipped = card.faults.answer_every_other && card.requests_heard % 2 == 1;
    ++card.requests_heard;
    if (card.faults.silent || skipped) {
        return std::nullopt;
    }
    // Sent as given: no CRC is added, and the ID and CRC faults below do not apply.
    if (card.faults.raw_reply) {
        return *card.faults.raw_reply;
    }
    if (card.faults.answer_as_id) {
        // Changed before the CRC is added, so the CRC matches the false sender.
        body[0] = *card.faults.answer_as_id;
    }
    Bytes reply = rtu::add_crc(body);
    if (card.faults.corrupt_crc) {
        reply.back() ^= 0xFF;
    }
    return reply;
}

}  // namespace velquor::sim
