// velquor-card-sim: simulated Velquor cards to run beside the window when no hardware is at hand.
// Starts the card the command line asks for, prints "READY <pty path or port>", one line per
// request served, and obeys commands typed on standard input until end of input, Ctrl-C or SIGTERM.
//
// Exit status: 0 after a clean stop, 1 when the card cannot start, 2 for wrong arguments.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/project_version.h"
#include "sim/card_sim_cards.h"
#include "sim/card_sim_console.h"
#include "sim/card_sim_options.h"

namespace {

int stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stop_pipe[1], &byte, 1);
}

bool watch_stop_signals() {
    if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            return false;
        }
    }
    // A reader that goes away must not kill the card in the middle of a trace line.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Reads typed lines until end of input or a stop signal. Lines longer than this are cut, so a
// stream without line ends cannot grow the buffer without bound.
constexpr std::size_t kMaxLine = 4096;

void run_command_loop(velquor::sim::RunningCard& card, velquor::sim::LinePrinter& printer) {
    std::string pending;
    for (;;) {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (watched[0].revents == 0) {
            continue;
        }
        char chunk[1024];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return;  // end of input
        }
        pending.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            printer.print(velquor::sim::run_typed_command(card, pending.substr(0, end)));
            pending.erase(0, end + 1);
        }
        if (pending.size() > kMaxLine) {
            printer.print("ERROR línea demasiado larga, descartada");
            pending.clear();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // --version is answered wherever it stands, before the arguments are judged: help2man and the
    // package checks ask for it alone.
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::printf("velquor-card-sim %s\n", velquor::PROJECT_VERSION);
        return 0;
    }
    const auto parsed = velquor::sim::parse_card_sim_arguments(args);
    if (parsed.help) {
        std::fputs(velquor::sim::card_sim_usage().c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "velquor-card-sim: %s\n%s", parsed.error.c_str(),
                     velquor::sim::card_sim_usage().c_str());
        return 2;
    }
    if (!watch_stop_signals()) {
        std::perror("velquor-card-sim");
        return 1;
    }
    velquor::sim::LinePrinter printer;
    std::unique_ptr<velquor::sim::RunningCard> card;
    try {
        card = velquor::sim::start_simulated_card(*parsed.options, printer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velquor-card-sim: no se pudo iniciar la tarjeta: %s\n", error.what());
        return 1;
    }
    printer.print("READY " + card->ready_text());
    for (const std::string& line : card->status()) {
        printer.print(line);
    }
    printer.print("Escriba help para ver las órdenes; Ctrl-C o Ctrl-D para terminar.");
    run_command_loop(*card, printer);
    card.reset();
    printer.print("Simulador detenido.");
    return 0;
}
