// Host names looked up through the system's own resolver when the DNS server never answers.
//
// The program runs in a private network of its own: before anything else, main() moves the
// process into new user, network and mount namespaces. There only the loopback interface exists
// (nothing can leave the machine), and /etc/resolv.conf is replaced, for this process alone, by
// one that names a DNS server on 127.0.0.1 which takes every query and never answers. Where the
// system does not allow such namespaces, every test here is skipped.
#include <QCoreApplication>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "../cli/cli_process.h"
#include "common/errors.h"
#include "net/modbus_tcp_client.h"
#include "net/relay_client.h"
#include "net/text_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Why the private network could not be had; empty once the process is in it.
std::string no_private_network = "not tried";
// The silent DNS server's socket.
int dns_server = -1;

// A name that only a DNS server could answer: /etc/hosts does not know it.
constexpr char kName[] = "card.velquor.test";

std::string system_text(const std::string& step) {
    return step + ": " + std::strerror(errno);
}

bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// Returns why it failed, or an empty text. Must run while the process has a single thread.
std::string enter_private_network() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return system_text("unshare");
    }
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return system_text("user map");
    }
    // A new network namespace holds only loopback, and it starts down.
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &loopback) != 0) {
        return system_text("loopback flags");
    }
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0) {
        return system_text("loopback up");
    }
    ::close(control);
    // Make sure of it: no interface but loopback, so no query can go anywhere else.
    if (struct if_nameindex* names = ::if_nameindex()) {
        for (struct if_nameindex* n = names; n->if_index != 0; ++n) {
            if (std::strcmp(n->if_name, "lo") != 0) {
                ::if_freenameindex(names);
                return std::string("an interface besides loopback: ") + n->if_name;
            }
        }
        ::if_freenameindex(names);
    }
    // Mounts made from here on stay in this process's own mount namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return system_text("private mounts");
    }
    char path[] = "/tmp/velquor-resolv-XXXXXX";
    const int fd = ::mkstemp(path);
    const std::string conf = "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
    if (fd < 0 || ::write(fd, conf.data(), conf.size()) != ssize_t(conf.size())) {
        return system_text("resolver configuration");
    }
    ::close(fd);
    const bool mounted = ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    const std::string mount_failure = system_text("resolver configuration mount");
    ::unlink(path);
    if (!mounted) {
        return mount_failure;
    }
    // The silent DNS server: it takes the queries into its buffer and never reads or answers.
    dns_server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (dns_server < 0 ||
        ::bind(dns_server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return system_text("silent DNS server");
    }
    return {};
}

// Forgets the queries the silent DNS server has taken so far.
void forget_dns_queries() {
    char query[512];
    while (::recv(dns_server, query, sizeof query, 0) >= 0) {
    }
}

// Waits (bounded) until a lookup has asked the silent DNS server, and so is waiting for it.
bool wait_for_dns_query(std::chrono::milliseconds limit) {
    pollfd server{dns_server, POLLIN, 0};
    return ::poll(&server, 1, static_cast<int>(limit.count())) == 1;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class SilentResolver : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!no_private_network.empty()) {
            GTEST_SKIP() << "no private network here: " << no_private_network;
        }
    }
};

struct ClientCase {
    std::string name;
    std::function<std::unique_ptr<velquor::RelayClient>(velquor::Seconds timeout_s)> make;
};

void PrintTo(const ClientCase& c, std::ostream* out) {
    *out << c.name;
}

class SilentResolverClient : public SilentResolver,
                             public ::testing::WithParamInterface<ClientCase> {};

// The lookup counts against the connection's time-out.
TEST_P(SilentResolverClient, AConnectEndsAtItsTimeOutWithASpanishError) {
    const auto client = GetParam().make(500ms);
    const auto start = Clock::now();
    std::string message;
    try {
        client->connect();
        ADD_FAILURE() << "connected through a DNS server that never answers";
    } catch (const velquor::TimeoutError& error) {
        message = error.message();
    }
    const double took = seconds_since(start);
    EXPECT_EQ(message, "Tiempo de espera agotado al buscar el nombre del equipo");
    EXPECT_GE(took, 0.45);
    EXPECT_LT(took, 0.75);
    EXPECT_FALSE(client->is_connected());
}

INSTANTIATE_TEST_SUITE_P(
    Clients, SilentResolverClient,
    ::testing::Values(
        ClientCase{"Modbus",
                   [](velquor::Seconds timeout_s) -> std::unique_ptr<velquor::RelayClient> {
                       return std::make_unique<velquor::ModbusTcpClient>(kName, 502, 1, timeout_s);
                   }},
        ClientCase{"Text",
                   [](velquor::Seconds timeout_s) -> std::unique_ptr<velquor::RelayClient> {
                       return std::make_unique<velquor::VelquorTextClient>(kName, 5000, timeout_s);
                   }}),
    [](const auto& info) { return info.param.name; });

// ---- velquor-cli, which inherits the private network ------------------------------------------

using velquor::testing::CliProcess;
using velquor::testing::run_cli;

// "[HH:MM:SS] text" without its stamp.
std::string last_entry(const velquor::testing::CliResult& r) {
    const auto lines = r.out_lines();
    return lines.empty() || lines.back().size() < 11 ? "" : lines.back().substr(11);
}

TEST_F(SilentResolver, TheCliReportsTheLookupTimeOutWithinItsTimeOut) {
    const auto start = Clock::now();
    const auto r = run_cli(
        {"eth", "status", "--protocol", "modbus", "--host", kName, "--timeout-ms", "500"}, 30s);
    // The 500 ms, plus starting and ending a process on a loaded machine; the lookup alone would
    // take 10 s.
    EXPECT_LT(seconds_since(start), 2.5);
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(last_entry(r),
              "Error Modbus TCP: Tiempo de espera agotado al buscar el nombre del equipo");
}

TEST_F(SilentResolver, ASignalCutsALookupOfAnInputReadWithAHugeTimeOut) {
    forget_dns_queries();
    CliProcess cli({"inputs", "read", "--protocol", "modbus", "--host", kName, "--timeout-ms",
                    "99999999999999999999"});
    // The lookup has asked; it would wait 10 s or more for the answer.
    ASSERT_TRUE(wait_for_dns_query(10s));
    const auto start = Clock::now();
    cli.signal(SIGINT);
    const auto r = cli.finish(30s);
    // The lookup would go on for 10 s or more. The cut itself is held to its 0.5 s by the
    // in-process abort tests; here the program also ends, which a sanitizer build on a loaded
    // machine slows by tenths of a second (0.6 s seen).
    EXPECT_LT(seconds_since(start), 1.5);
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(last_entry(r), "Error Modbus TCP: Solicitud cancelada");
}

// A walk stopped while it looks the card up: the lookup is cut at once, and the final switch-off
// then tries its three attempts, each bounded by the time-out.
TEST_F(SilentResolver, ASignalEndsAWalkThatWaitsForTheLookupWithinItsTimeOuts) {
    forget_dns_queries();
    CliProcess cli({"eth", "walk", "--protocol", "text", "--host", kName, "--timeout-ms", "500"});
    ASSERT_TRUE(wait_for_dns_query(10s));
    const auto start = Clock::now();
    cli.signal(SIGINT);
    const auto r = cli.finish(30s);
    EXPECT_LT(seconds_since(start), 0.5 + 3 * 0.5 + 0.5);
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(last_entry(r),
              "Fin de la secuencia: terminada con una falla; apagado final sin confirmar.");
    EXPECT_NE(r.out.find("] No se pudo confirmar el apagado final. Revise la tarjeta.\n"),
              std::string::npos)
        << r;
}

}  // namespace

int main(int argc, char** argv) {
    // Namespaces can only be entered while the process has a single thread: before Qt and gtest.
    no_private_network = enter_private_network();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
