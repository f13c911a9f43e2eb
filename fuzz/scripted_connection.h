#pragma once
// The TCP connection of the fuzz tree: what the card "sends" is a script the fuzzer wrote, so the
// two Ethernet clients run their real read loops over any bytes, cut into any pieces, without a
// socket and without waiting. It stands in for the build's connection at link time: the fuzz
// clients library links this file in place of net/blocking_tcp_connection_*.cpp.
//
// A receive hands out the next piece (at most what the client asked for; the rest stays for the
// next receive). An empty piece is the client's deadline passing at that point of the reply, as
// the real connection reports it (TimeoutError); after the last piece the card either stays
// silent until the deadline or closes the connection, as the script says.

#include <cstddef>
#include <deque>
#include <vector>

#include "common/bytes.h"

namespace velquor::fuzz {

// One request as the card saw it: what the client sent, and what it was handed after that.
struct Exchange {
    Bytes sent;
    Bytes received;
};

struct ConnectionScript {
    std::deque<Bytes> pieces;
    bool closes_after_last_piece = false;
    // Each send opens an exchange.
    std::vector<Exchange> exchanges;
    std::size_t receives = 0;
};

// The one script of the current input.
ConnectionScript& connection_script();

}  // namespace velquor::fuzz
