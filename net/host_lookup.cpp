/*
 * Resolves a host name without letting a slow resolver hold the caller past its deadline.
 * look_up_host returns an IP literal directly; for a name it starts a detached thread that runs
 * the resolver and stores the result in a PendingLookup, while the caller waits on it in slices.
 * system_resolver is the default resolver, and failed_lookup translates its error codes. A failure
 * crosses the threads as data in a HostLookupAnswer and becomes an exception only in the caller.
 */
#include "net/host_lookup.h"

#include <QString>
#include <QUrl>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
// Under UNICODE gai_strerror is the wide gai_strerrorW; the texts here are narrow.
#define VELQUOR_GAI_STRERROR gai_strerrorA
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#define VELQUOR_GAI_STRERROR gai_strerror
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/errors.h"

namespace velquor {

namespace {

// Call it straight after the failing getaddrinfo: for EAI_SYSTEM the real reason is in errno,
// which another library call could overwrite.
HostLookupAnswer failed_lookup(int code) {
    HostLookupAnswer answer;
    switch (code) {
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
        case EAI_FAMILY:
            answer.failure = SystemFailure::host_not_found;
            break;
        case EAI_AGAIN:
        case EAI_FAIL:
            answer.failure = SystemFailure::lookup_unavailable;
            break;
        case EAI_MEMORY:
            answer.failure = SystemFailure::out_of_resources;
            break;
#ifdef EAI_SYSTEM
        case EAI_SYSTEM: {
            // Saved first, because the calls that follow may change errno.
            const int error = errno;
            answer.failure = socket_failure_of_errno(error);
            answer.system_text = std::strerror(error);
            break;
        }
#endif
        default:
            answer.failure = SystemFailure::other;
            answer.system_text = VELQUOR_GAI_STRERROR(code);
            break;
    }
    return answer;
}

// One lookup on its helper thread, shared with the connection that may stop waiting for it.
struct PendingLookup {
    // Guards done and answer, which the helper thread sets together.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    HostLookupAnswer answer;
};

}  // namespace

HostLookupAnswer system_resolver(const std::string& ascii_name) {
#ifdef Q_OS_WIN
    // Qt starts Winsock for its own sockets only; the resolver may run before any of them.
    static const bool winsock_started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)winsock_started;
#endif
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With no socket type given, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(ascii_name.c_str(), nullptr, &hints, &found);
    if (code != 0) {
        return failed_lookup(code);
    }
    // If no usable address turns up, the list stays empty and failure keeps its default,
    // host_not_found.
    HostLookupAnswer answer;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6) {
            const QHostAddress address(entry->ai_addr);
            // A repeated address keeps its first place, so the resolver's order is preserved and
            // the connection does not try the same address twice.
            if (!address.isNull() && std::find(answer.addresses.begin(), answer.addresses.end(),
                                               address) == answer.addresses.end()) {
                answer.addresses.push_back(address);
            }
        }
    }
    ::freeaddrinfo(found);
    return answer;
}

std::vector<QHostAddress> look_up_host(const std::string& host,
                                       RequestAbort::Clock::time_point deadline,
                                       const RequestAbort* abort, const HostResolver& resolve) {
    const QString name = QString::fromStdString(host);
    if (QHostAddress literal; literal.setAddress(name)) {
        return {literal};
    }
    // The name as the resolver takes it; empty when it can never be valid.
    const std::string ascii = QUrl::toAce(name).toStdString();
    if (ascii.empty()) {
        throw OsError(system_failure_text(SystemFailure::host_not_found));
    }
    auto pending = std::make_shared<PendingLookup>();
    try {
        // Everything is captured by value, because the caller may throw and be gone while the
        // resolver still runs. The shared_ptr keeps the mutex and the answer alive for whichever
        // side finishes last.
        std::thread([pending, resolve, ascii] {
            // Nothing may leave a detached thread: a failure becomes the lookup's answer.
            HostLookupAnswer answer;
            try {
                answer = resolve(ascii);
            } catch (const std::exception& error) {
                answer = {{}, SystemFailure::other, error.what()};
            }
            {
                // The resolver has already returned here; holding the lock during its run would
                // keep the waiting caller from checking its deadline.
                std::lock_guard lock(pending->mutex);
                pending->answer = std::move(answer);
                pending->done = true;
            }
            pending->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        throw OsError(system_failure_text(SystemFailure::out_of_resources));
    }
    std::unique_lock lock(pending->mutex);
    while (!pending->done) {
        // Throws at the deadline or the abort's cutoff, which is the way out of this loop without
        // an answer. Testing done around each wait covers both an early answer and a spurious
        // wakeup.
        const int ms = request_wait_ms(deadline, abort, SystemFailure::lookup_timed_out);
        pending->answered.wait_for(lock, std::chrono::milliseconds(ms));
    }
    HostLookupAnswer& answer = pending->answer;
    // The empty list decides, not the failure field, which holds host_not_found by default even in
    // a successful answer.
    if (answer.addresses.empty()) {
        const std::string text = system_failure_text(answer.failure, answer.system_text);
        if (answer.failure == SystemFailure::timed_out) {
            throw TimeoutError(text);
        }
        throw OsError(text);
    }
    return answer.addresses;
}

}  // namespace velquor
