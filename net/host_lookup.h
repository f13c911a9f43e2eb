#pragma once
// Host names looked up within the connection's time-out. The system's resolver cannot be
// interrupted and can wait far longer than any time-out the technician set (a DNS server that
// never answers holds it 10 s and more), so a name is looked up on a helper thread of its own and
// the connection waits for the answer no longer than its deadline or an abort allows. A lookup
// given up on finishes later on its own; nobody waits for it.

#include <QHostAddress>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/system_failures.h"
#include "net/request_abort.h"

namespace velquor {

// What a resolver found: the addresses, or why there are none.
struct HostLookupAnswer {
    std::vector<QHostAddress> addresses;
    SystemFailure failure = SystemFailure::host_not_found;
    std::string system_text;  // kept only where no wording of ours fits
};

// Looks one name (already in its ASCII form) up and blocks until it knows. Runs on the helper
// thread; it must hold nothing that the caller may destroy meanwhile.
using HostResolver = std::function<HostLookupAnswer(const std::string& ascii_name)>;

// The system's resolver (getaddrinfo), stream sockets, IPv4 and IPv6.
HostLookupAnswer system_resolver(const std::string& ascii_name);

// The addresses of `host`: an IP address as it is, without any lookup; a name through `resolve`.
// A name that can never be valid (an empty label, for one) is refused without asking anybody.
// OsError "No se encontro el equipo" (or the resolver's own failure), TimeoutError "Tiempo de
// espera agotado al buscar el nombre del equipo" at the deadline, AbortedError at the abort's
// cutoff.
std::vector<QHostAddress> look_up_host(const std::string& host,
                                       RequestAbort::Clock::time_point deadline,
                                       const RequestAbort* abort,
                                       const HostResolver& resolve = system_resolver);

}  // namespace velquor
