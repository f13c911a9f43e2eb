// velquor-card-sim as a person runs it: the built program started as a process, its Ethernet cards
// reached with the program's own clients on 127.0.0.1, changed through standard input, and its
// command line and ways of stopping.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "net/modbus_tcp_client.h"
#include "net/text_client.h"
#include "tests/support/case_names.h"
#include "tests/tools/card_sim_process.h"

using velquor::ModbusTcpClient;
using velquor::VelquorTextClient;
using velquor::testing::CardSimProcess;

namespace {

constexpr const char* kHost = "127.0.0.1";
// Every answered request must come back within this; the quiet and unplugged steps wait it out
// once each. Generous, because the simulator is a second process that a loaded machine, or a
// sanitizer build, may hold up for a good part of a second.
constexpr velquor::Seconds kTimeoutS{2.0};

// How a test reaches one kind of Ethernet card: each call opens a connection of its own, as the
// window's manual actions do.
struct EthernetKind {
    const char* sub_command;
    const char* state_command;  // "mask" or "inputs"
    std::function<int(std::uint16_t)> read_mask;
    std::function<bool(std::uint16_t)> read_healthy;
    std::function<void(std::uint16_t, int)> write_mask;  // empty for the input cards
};

void PrintTo(const EthernetKind& kind, std::ostream* out) {
    *out << kind.sub_command;
}

template <typename Action>
auto with_modbus(std::uint16_t port, Action action) {
    ModbusTcpClient client(kHost, port, 1, kTimeoutS);
    client.connect();
    return action(client);
}

template <typename Action>
auto with_text(std::uint16_t port, Action action) {
    VelquorTextClient client(kHost, port, kTimeoutS);
    client.connect();
    return action(client);
}

// A plain loopback connection, to see the card end it.
class RawConnection {
  public:
    explicit RawConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    bool connected() const { return connected_; }
    // True when the peer ends the connection within two seconds.
    bool closed_by_peer() const { return closed_by_peer_within(2000); }
    bool closed_by_peer_within(int limit_ms) const {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, limit_ms) <= 0) {
            return false;
        }
        char byte = 0;
        return ::recv(fd_, &byte, 1, 0) <= 0;
    }
    // Sends `bytes` and returns what comes back within two seconds, up to `size` bytes.
    velquor::Bytes exchange(const velquor::Bytes& bytes, std::size_t size) const {
        if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            return {};
        }
        velquor::Bytes got(size);
        std::size_t have = 0;
        pollfd watched{fd_, POLLIN, 0};
        while (have<size&& ::poll(&watched, 1, 2000)> 0) {
            const ssize_t n = ::recv(fd_, got.data() + have, size - have, 0);
            if (n <= 0) {
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        got.resize(have);
        return got;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

int input_mask_of(const std::string& status) {
    const auto at = status.find("INPUT_MASK=");
    return at == std::string::npos ? -1 : std::stoi(status.substr(at + 11));
}

const EthernetKind kModbusRelay{
    "modbus-relay", "mask",
    [](std::uint16_t port) {
        return with_modbus(port, [](auto& c) { return c.read_relay_mask(); });
    },
    [](std::uint16_t port) {
        return with_modbus(port, [](auto& c) { return c.read_device_status().outputs_ok(); });
    },
    [](std::uint16_t port, int mask) {
        with_modbus(port, [&](auto& c) {
            c.write_relay_mask(mask);
            return 0;
        });
    }};

const EthernetKind kModbusInput{
    "modbus-input",
    "inputs",
    [](std::uint16_t port) {
        return with_modbus(port, [](auto& c) { return c.read_input_indicators().mask; });
    },
    [](std::uint16_t port) {
        return with_modbus(port, [](auto& c) { return c.read_input_indicators().healthy; });
    },
    {}};

const EthernetKind kTextRelay{
    "text-relay", "mask",
    [](std::uint16_t port) {
        return with_text(port, [](auto& c) { return c.read_device_status().mask(); });
    },
    [](std::uint16_t port) {
        return with_text(port, [](auto& c) { return c.read_device_status().outputs_ok(); });
    },
    [](std::uint16_t port, int mask) {
        with_text(port, [&](auto& c) {
            c.write_relay_mask(mask);
            return 0;
        });
    }};

const EthernetKind kTextInput{
    "text-input",
    "inputs",
    [](std::uint16_t port) {
        return with_text(port, [](auto& c) { return input_mask_of(c.send_command("STATUS")); });
    },
    [](std::uint16_t port) {
        return with_text(port, [](auto& c) {
            return c.send_command("STATUS").find("IO=OK") != std::string::npos;
        });
    },
    {}};

class EthernetCardProgram : public ::testing::TestWithParam<EthernetKind> {};

TEST_P(EthernetCardProgram, ServesTheClientAndObeysTypedCommands) {
    const EthernetKind& kind = GetParam();
    const std::string state_option = std::string("--") + kind.state_command;
    CardSimProcess sim({kind.sub_command, "--port", "0", state_option, "0x21"});
    ASSERT_TRUE(sim.started());
    const std::uint16_t port = sim.ready_port();
    ASSERT_NE(port, 0);

    // The start value is what the client reads, and the request shows up as a trace line.
    EXPECT_EQ(kind.read_mask(port), 0x21);
    EXPECT_TRUE(sim.next_line_containing(" -> "));
    if (kind.write_mask) {
        kind.write_mask(port, 0x0C);
        EXPECT_TRUE(sim.next_line_containing("0x0C [K3 K4]"));
        EXPECT_EQ(kind.read_mask(port), 0x0C);
    }

    EXPECT_EQ(sim.command(std::string(kind.state_command) + " 0x81").rfind("OK ", 0), 0u);
    EXPECT_EQ(kind.read_mask(port), 0x81);

    EXPECT_EQ(sim.command("health error").rfind("OK ", 0), 0u);
    EXPECT_FALSE(kind.read_healthy(port));
    EXPECT_EQ(sim.command("health ok").rfind("OK ", 0), 0u);
    EXPECT_TRUE(kind.read_healthy(port));

    // One held-back reply: the next request times out, the one after is answered again.
    EXPECT_EQ(sim.command("quiet 1"), "OK la petición siguiente queda sin respuesta");
    EXPECT_THROW(kind.read_mask(port), velquor::TimeoutError);
    EXPECT_TRUE(sim.next_line_containing("sin respuesta (quiet)"));
    EXPECT_EQ(kind.read_mask(port), 0x81);

    // Unplugged, an open connection is dropped and nothing is answered until plug.
    const RawConnection held(port);
    ASSERT_TRUE(held.connected());
    EXPECT_EQ(sim.command("unplug").rfind("OK ", 0), 0u);
    EXPECT_TRUE(held.closed_by_peer());
    EXPECT_THROW(kind.read_mask(port), velquor::OsError);
    EXPECT_EQ(sim.command("plug").rfind("OK ", 0), 0u);
    EXPECT_EQ(kind.read_mask(port), 0x81);

    sim.close_input();
    ASSERT_TRUE(sim.wait_for_exit());
    EXPECT_EQ(sim.exit_code(), 0);
}

TEST_P(EthernetCardProgram, RefusesACommandThatDoesNotFitTheCardAndKeepsServing) {
    const EthernetKind& kind = GetParam();
    CardSimProcess sim({kind.sub_command});
    ASSERT_TRUE(sim.started());
    const std::uint16_t port = sim.ready_port();
    ASSERT_NE(port, 0);
    const std::string wrong = std::string(kind.state_command) == "mask" ? "inputs 1" : "mask 1";
    EXPECT_EQ(sim.command(wrong).rfind("ERROR ", 0), 0u);
    EXPECT_EQ(sim.command("mask 1 2 3").rfind("ERROR ", 0), 0u);
    EXPECT_EQ(sim.command("quiet -1").rfind("ERROR ", 0), 0u);
    EXPECT_EQ(sim.command("bogus").rfind("ERROR ", 0), 0u);
    EXPECT_EQ(kind.read_mask(port), 0);
}

// --idle-timeout MS: a client that connects and says nothing is let go after that long; without
// it, a quiet connection is kept far longer.
TEST_P(EthernetCardProgram, DropsAnIdleClientAfterTheIdleTimeOut) {
    CardSimProcess sim({GetParam().sub_command, "--port", "0", "--idle-timeout", "300"});
    ASSERT_TRUE(sim.started());
    const RawConnection idle(sim.ready_port());
    ASSERT_TRUE(idle.connected());
    EXPECT_TRUE(idle.closed_by_peer());

    CardSimProcess patient({GetParam().sub_command, "--port", "0"});
    ASSERT_TRUE(patient.started());
    const RawConnection kept(patient.ready_port());
    ASSERT_TRUE(kept.connected());
    EXPECT_FALSE(kept.closed_by_peer_within(1000));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EthernetCardProgram,
                         ::testing::Values(kModbusRelay, kModbusInput, kTextRelay, kTextInput),
                         [](const auto& info) {
                             std::string name = info.param.sub_command;
                             std::erase(name, '-');
                             return name;
                         });

// Reads and writes of some of the eight relays or inputs, not from the first: the trace names the
// relays or inputs the request and its reply are about, by their place on the card.
struct PartialBits {
    const char* sub_command;
    const char* state_option;
    velquor::Bytes pdu;
    velquor::Bytes reply_pdu;
    const char* trace;
};

class CardSimPartialBits : public ::testing::TestWithParam<PartialBits> {};

TEST_P(CardSimPartialBits, TraceNamesTheRelaysOrInputsByTheirPlace) {
    const PartialBits& c = GetParam();
    CardSimProcess sim({c.sub_command, "--port", "0", c.state_option, "0x24"});
    ASSERT_TRUE(sim.started());
    const RawConnection connection(sim.ready_port());
    ASSERT_TRUE(connection.connected());
    velquor::Bytes adu = {0x00, 0x01, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(c.pdu.size() + 1),
                          0x01};
    adu.insert(adu.end(), c.pdu.begin(), c.pdu.end());
    velquor::Bytes reply = {
        0x00, 0x01, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(c.reply_pdu.size() + 1), 0x01};
    reply.insert(reply.end(), c.reply_pdu.begin(), c.reply_pdu.end());
    EXPECT_EQ(connection.exchange(adu, reply.size()), reply);
    EXPECT_TRUE(sim.next_line_starting(c.trace));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CardSimPartialBits,
    ::testing::Values(
        // Coils 2-5 of 0x24 (K3, K6): 0x09.
        PartialBits{"modbus-relay",
                    "--mask",
                    {0x01, 0x00, 0x02, 0x00, 0x04},
                    {0x01, 0x01, 0x09},
                    "unidad 1: FC01 leer relés K3 a K6 -> 0x09 [K3 K6] | relés 0x24 [K3 K6]"},
        PartialBits{"modbus-relay",
                    "--mask",
                    {0x01, 0x00, 0x00, 0x00, 0x08},
                    {0x01, 0x01, 0x24},
                    "unidad 1: FC01 leer relés -> 0x24 [K3 K6] | relés 0x24 [K3 K6]"},
        // Inputs 4-7 of 0x24 (DI3, DI6): DI6 alone, 0x02.
        PartialBits{"modbus-input",
                    "--inputs",
                    {0x02, 0x00, 0x04, 0x00, 0x04},
                    {0x02, 0x01, 0x02},
                    "unidad 1: FC02 leer entradas DI5 a DI8 -> 0x02 [DI6]"},
        // Coils 2-4 set to on, off, on: K3 and K5 on, K4 off; K6 stays.
        PartialBits{"modbus-relay",
                    "--mask",
                    {0x0F, 0x00, 0x02, 0x00, 0x03, 0x01, 0x05},
                    {0x0F, 0x00, 0x02, 0x00, 0x03},
                    "unidad 1: FC15 escribir relés K3 a K5: 0x05 [K3 K5] -> confirmado | relés "
                    "0x34 [K3 K5 K6]"}),
    [](const auto& info) {
        return std::string(info.param.sub_command == std::string("modbus-input") ? "input"
                                                                                 : "relay") +
               "_fc" + std::to_string(info.param.pdu[0]) + "_from" +
               std::to_string(info.param.pdu[2]);
    });

TEST(CardSimProgram, TakesNumbersOfAnyLengthByTheirTrueValue) {
    CardSimProcess sim({"modbus-relay", "--port", "000000000000000000000000000000",
                        "--mask=0x00000000000000000000000000000005", "--unit",
                        "00000000000000000000000000000000007"});
    ASSERT_TRUE(sim.started());
    const std::uint16_t port = sim.ready_port();
    ASSERT_NE(port, 0);
    ModbusTcpClient client(kHost, port, 7, kTimeoutS);
    client.connect();
    EXPECT_EQ(client.read_relay_mask(), 5);
    EXPECT_EQ(client.read_holding_registers(1, 1).at(0), 7);
}

struct BadArguments {
    std::vector<std::string> args;
    std::string message_part;
};

void PrintTo(const BadArguments& bad, std::ostream* out) {
    for (const std::string& arg : bad.args) {
        *out << arg << ' ';
    }
}

class CardSimBadArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(CardSimBadArguments, ExitWithStatus2AndSayWhatIsWrong) {
    CardSimProcess sim(GetParam().args);
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.wait_for_exit());
    EXPECT_EQ(sim.exit_code(), 2);
    EXPECT_NE(sim.error_output().find(GetParam().message_part), std::string::npos);
    for (const std::string& line : sim.lines()) {
        EXPECT_EQ(line.rfind("READY", 0), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardSimBadArguments,
    ::testing::Values(BadArguments{{}, "falta el tipo de tarjeta"},
                      BadArguments{{"bus"}, "tipo de tarjeta desconocido 'bus'"},
                      BadArguments{{"rtu"}, "--ids"},
                      BadArguments{{"rtu", "--ids", "1,1"}, "repetido"},
                      BadArguments{{"rtu", "--ids", "0"}, "1 a 247"},
                      BadArguments{{"rtu", "--ids", "1,,2"}, "''"},
                      BadArguments{{"rtu", "--ids", "1", "--codes", "1=8"}, "0 a 7"},
                      BadArguments{{"rtu", "--ids", "1", "--codes", "2=3"},
                                   "no es una tarjeta viva"},
                      BadArguments{{"rtu", "--ids", "1", "--delay"}, "falta el valor"},
                      BadArguments{{"rtu", "--ids", "1", "--echo=yes"}, "no lleva valor"},
                      BadArguments{{"rtu", "--ids", "1", "--port", "5"}, "rtu no admite --port"},
                      BadArguments{{"modbus-relay", "--port", "65536"}, "0 a 65535"},
                      // 2^64 and 2^64 + 80: wrapped around they would look like small, valid ports.
                      BadArguments{{"modbus-relay", "--port", "18446744073709551616"}, "0 a 65535"},
                      BadArguments{{"modbus-relay", "--port", "0x10000000000000050"}, "0 a 65535"},
                      BadArguments{{"modbus-relay", "--mask", "256"}, "0 a 255"},
                      BadArguments{{"modbus-relay", "--mask", "-1"}, "0 a 255"},
                      BadArguments{{"modbus-relay", "--unit", "0"}, "1 a 247"},
                      BadArguments{{"modbus-input", "--mask", "1"}, "--mask no vale"},
                      BadArguments{{"text-relay", "--unit", "3"}, "--unit no vale"},
                      BadArguments{{"text-relay", "--exception", "2"}, "--exception no vale"},
                      BadArguments{{"text-relay", "--refuse", "TWO WORDS"}, "--refuse"},
                      BadArguments{{"modbus-relay", "extra"}, "argumento inesperado 'extra'"}),
    velquor::test::described_by([](const BadArguments& c) { return ::testing::PrintToString(c); }));

TEST(CardSimProgram, ExitsWith1WhenItsPortIsTaken) {
    CardSimProcess first({"text-relay"});
    ASSERT_TRUE(first.started());
    const std::uint16_t port = first.ready_port();
    ASSERT_NE(port, 0);
    CardSimProcess second({"modbus-relay", "--port", std::to_string(port)});
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.wait_for_exit());
    EXPECT_EQ(second.exit_code(), 1);
    EXPECT_NE(second.error_output().find("no se pudo iniciar"), std::string::npos);
}

// CPU time (user and system) the process has used so far, in seconds; negative when unknown.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks.
    const auto after_name = text.rfind(')');
    if (after_name == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(after_name + 2));
    std::vector<std::string> field;
    for (std::string word; fields >> word;) {
        field.push_back(word);
    }
    // State is field 3 of the whole line, utime and stime fields 14 and 15.
    if (field.size() < 13) {
        return -1;
    }
    const double ticks = std::stod(field[11]) + std::stod(field[12]);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A connection to the card on 127.0.0.1, made without waiting for the card to take it.
int connect_without_waiting(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

// Out of file descriptors, the card cannot take the clients that connect; it must wait for a
// descriptor to come free instead of retrying at once (which burnt a whole core), and serve again
// once connections end.
TEST(CardSimProgram, OutOfDescriptorsItWaitsInsteadOfSpinningAndServesAgainAfterwards) {
    CardSimProcess sim({"modbus-relay", "--port", "0"}, /*descriptor_limit=*/16);
    ASSERT_TRUE(sim.started());
    const std::uint16_t port = sim.ready_port();
    ASSERT_NE(port, 0);
    std::vector<int> clients;
    for (int i = 0; i < 24; ++i) {
        clients.push_back(connect_without_waiting(port));
        ASSERT_GE(clients.back(), 0);
    }
    // The card takes what it can at once; from then on it has nothing to do but wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = cpu_seconds(sim.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double used = cpu_seconds(sim.pid()) - before;
    ASSERT_GE(before, 0);
    // Retrying at once took a whole core (on a loaded machine still 0.4 s a second); waiting
    // costs a few milliseconds.
    EXPECT_LT(used, 0.15) << "CPU seconds used in two seconds while out of descriptors";

    for (const int fd : clients) {
        ::close(fd);
    }
    EXPECT_EQ(with_modbus(port, [](ModbusTcpClient& client) { return client.read_relay_mask(); }),
              0);
}

// A scratch folder of the test's own, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder() {
        char name[] = "/tmp/velquor-card-sim-test-XXXXXX";
        path_ = ::mkdtemp(name) != nullptr ? name : "";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

bool exists_or_dangles(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(CardSimProgram, RefusesALinkPathThatIsAlreadyTakenAndLeavesItAlone) {
    ScratchFolder folder;
    const std::string taken = folder.file("taken");
    std::ofstream(taken) << "keep me";
    CardSimProcess sim({"rtu", "--ids", "1", "--link", taken});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.wait_for_exit());
    EXPECT_EQ(sim.exit_code(), 1);
    EXPECT_NE(sim.error_output().find("ya existe"), std::string::npos);
    std::string content;
    std::getline(std::ifstream(taken), content);
    EXPECT_EQ(content, "keep me");
}

TEST(CardSimProgram, TakesThePlaceOfALinkLeftDanglingByAKilledRun) {
    ScratchFolder folder;
    const std::string link = folder.file("bus");
    ASSERT_EQ(::symlink(folder.file("gone").c_str(), link.c_str()), 0);
    CardSimProcess sim({"rtu", "--ids", "1", "--link", link});
    ASSERT_TRUE(sim.started());
    const std::string pty = sim.ready();
    ASSERT_FALSE(pty.empty());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), pty);
}

enum class StopBy { end_of_input, sigint, sigterm };

struct StopCase {
    std::vector<std::string> args;
    StopBy stop;
};

void PrintTo(const StopCase& stop_case, std::ostream* out) {
    *out << stop_case.args.front() << " / " << static_cast<int>(stop_case.stop);
}

class CardSimStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(CardSimStops, CleanlyWithStatus0AndNoLinkLeft) {
    ScratchFolder folder;
    const std::string link = folder.file("bus");
    std::vector<std::string> args = GetParam().args;
    if (args.front() == "rtu") {
        args.insert(args.end(), {"--link", link});
    }
    CardSimProcess sim(args);
    ASSERT_TRUE(sim.started());
    ASSERT_FALSE(sim.ready().empty());
    if (args.front() == "rtu") {
        EXPECT_TRUE(exists_or_dangles(link));
    }
    switch (GetParam().stop) {
        case StopBy::end_of_input:
            sim.close_input();
            break;
        case StopBy::sigint:
            sim.send_signal(SIGINT);
            break;
        case StopBy::sigterm:
            sim.send_signal(SIGTERM);
            break;
    }
    ASSERT_TRUE(sim.wait_for_exit());
    EXPECT_EQ(sim.exit_code(), 0);
    EXPECT_FALSE(exists_or_dangles(link));
    EXPECT_TRUE(sim.next_line_starting("Simulador detenido."));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, CardSimStops,
    ::testing::Values(StopCase{{"rtu", "--ids", "1,2,3"}, StopBy::end_of_input},
                      StopCase{{"rtu", "--ids", "1,2,3"}, StopBy::sigint},
                      StopCase{{"rtu", "--ids", "1,2,3"}, StopBy::sigterm},
                      StopCase{{"modbus-relay"}, StopBy::end_of_input},
                      StopCase{{"modbus-input"}, StopBy::sigint},
                      StopCase{{"text-relay"}, StopBy::sigterm},
                      StopCase{{"text-input"}, StopBy::sigint}),
    velquor::test::described_by([](const StopCase& c) { return ::testing::PrintToString(c); }));

}  // namespace
