// The text-protocol client against simulated text cards over real loopback sockets.

#include "net/text_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "loopback_support.h"
#include "sim/net/text_tcp_card.h"
#include "tests/support/case_names.h"
#include "tests/support/test_helpers.h"

namespace {

using velquor::testing::message_of;

using velquor::DeviceStatus;
using velquor::NetworkError;
using velquor::ValueError;
using velquor::VelquorTextClient;
using velquor::sim::TextCardFaults;
using velquor::sim::TextCardKind;
using velquor::sim::TextTcpCard;
using velquor::testing::bytes_of;
using namespace std::chrono_literals;

// Runs the text client against a simulated relay card and checks what it refuses to send, the
// exact bytes it sends, how it frames replies and how it reads masks and status from them. The
// fixture gives a test its own card and a connected client; faults set on the card shape the
// reply, and the card's record shows what arrived. One rule runs through the tests: a reply that
// is badly framed, refused or late closes the connection, while a well-formed OK line with
// unsuitable content raises an error and leaves it open.
constexpr velquor::Seconds kTimeout{0.3};

class TextClientTest : public ::testing::Test {
  protected:
    void SetUp() override { client.connect(); }

    // Must stay declared before client, whose initializer reads the host and port of this card.
    // The client is then also destroyed first.
    TextTcpCard card{TextCardKind::relay};
    VelquorTextClient client{card.host(), card.port(), kTimeout};
};

// ---- Construction
// ----------------------------------------------------------------------------------

struct SettingsCase {
    std::string host;
    // An int, so that ports outside the 16-bit range, such as -1 and 65536, can be listed.
    int port;
    double timeout_s;
};

// GoogleTest finds this by argument lookup. The suite below also builds its case names from this
// output, so it has to tell the cases apart.
void PrintTo(const SettingsCase& value, std::ostream* out) {
    *out << "\"" << value.host << "\" " << value.port << " " << value.timeout_s;
}

class TextClientSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(TextClientSettings, AreRefused) {
    // The constructor itself has to throw; there is no connect() that could fail instead.
    EXPECT_EQ(message_of<ValueError>([] {
                  VelquorTextClient(GetParam().host, GetParam().port,
                                    velquor::Seconds{GetParam().timeout_s});
              }),
              "Host, puerto o timeout invalido");
}

// The ports 0 and 65536 lie just outside the range at each end. A host made up of white space is
// as bad as an empty one, and so is "\x1C", which C's isspace does not count as white space in the
// default locale. NaN compares false with every number, so a check for timeout <= 0 alone would
// let it through.
INSTANTIATE_TEST_SUITE_P(
    Bad, TextClientSettings,
    ::testing::Values(SettingsCase{"", 5000, 1.5}, SettingsCase{"   ", 5000, 1.5},
                      SettingsCase{"\t\r\n", 5000, 1.5}, SettingsCase{"\x1C", 5000, 1.5},
                      SettingsCase{"127.0.0.1", 0, 1.5}, SettingsCase{"127.0.0.1", 65536, 1.5},
                      SettingsCase{"127.0.0.1", -1, 1.5}, SettingsCase{"127.0.0.1", 5000, 0.0},
                      SettingsCase{"127.0.0.1", 5000, -1.0},
                      SettingsCase{"127.0.0.1", 5000, std::nan("")}),
    velquor::test::described_by([](const SettingsCase& c) { return ::testing::PrintToString(c); }));

TEST(TextClientSettingsDefaults, AreKeptAsGiven) {
    const VelquorTextClient client(" card-7 ");
    // The blanks around the name stay: a host is refused for being blank, not trimmed.
    EXPECT_EQ(client.host(), " card-7 ");
    EXPECT_EQ(client.port(), 5000);
    EXPECT_DOUBLE_EQ(client.timeout_s().count(), 1.5);
    EXPECT_FALSE(client.is_connected());
    // Ports 1 and 65535 are the ends of the accepted range, and neither a very short nor a very
    // long time-out is refused.
    EXPECT_NO_THROW(VelquorTextClient("h", 1, velquor::Seconds{0.001}));
    EXPECT_NO_THROW(VelquorTextClient("h", 65535, velquor::Seconds{1e9}));
}

// ---- The command check
// ------------------------------------------------------------------------------

class RefusedCommand : public TextClientTest, public ::testing::WithParamInterface<std::string> {};

// The PING after the refusal does two jobs: it proves that the connection still works, and it
// closes the record. Had the refused command gone out, it would stand before PING in the card's
// list.
TEST_P(RefusedCommand, SendsNothingAndKeepsTheConnection) {
    EXPECT_EQ(message_of<ValueError>([&] { client.send_command(GetParam()); }),
              "Escriba una sola orden ASCII de 1 a 63 caracteres, sin saltos de linea");
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.send_command("PING"), "OK PONG");
    EXPECT_EQ(card.commands(), (std::vector<std::string>{"PING"}));
}

// 64 characters are one more than allowed. "\xC3\x81" is a UTF-8 letter, two bytes beyond ASCII.
// The explicit length 5 keeps the NUL inside the string; without it the text would end there and
// become the acceptable command PI.
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedCommand,
    ::testing::Values(std::string(64, 'A'), std::string(), "PI\tNG", "PING\n", "PING\r", "PI\x7FNG",
                      "M\xC3\x81SCARA", std::string("PI\0NG", 5)),
    velquor::test::described_by([](const std::string& c) { return ::testing::PrintToString(c); }));

// This client is not connected, so both checks would fail for the empty command. The ValueError
// shows that the text is looked at first; a good command then gets as far as the connection check.
TEST(TextClientCommandCheck, ComesBeforeTheConnectionCheck) {
    VelquorTextClient client("127.0.0.1", 5000, kTimeout);
    EXPECT_THROW(client.send_command(""), ValueError);
    EXPECT_EQ(message_of<NetworkError>([&] { client.send_command("PING"); }),
              "La conexion TCP no esta abierta");
}

class SentCommand : public TextClientTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SentCommand, GoesOutUnchangedWithCrLf) {
    // A fixed reply makes the card accept text that is no command of its catalogue, so only the
    // bytes sent matter here.
    card.set_faults({.reply_line = "OK TAKEN"});
    EXPECT_EQ(client.send_command(GetParam()), "OK TAKEN");
    ASSERT_EQ(card.requests().size(), 1u);
    // Compared as bytes, so trimming, a change of case or a different line end would show.
    EXPECT_EQ(card.requests()[0], bytes_of(GetParam() + "\r\n"));
}

// 63 characters is the longest command allowed, and '~' (0x7E) is the last printable ASCII
// character. Three spaces test the other end, 0x20, and show that a blank command is sent as it
// is.
INSTANTIATE_TEST_SUITE_P(Commands, SentCommand,
                         ::testing::Values(std::string(63, '~'), std::string("   "), "RELAY 8 OFF",
                                           " !\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}"),
                         velquor::test::described_by([](const std::string& c) {
                             return ::testing::PrintToString(c);
                         }));

// ---- Reply framing and the connection rule
// ------------------------------------------------------------

struct ReplyCase {
    std::string name;
    // How the card answers PING in this case; the fields left out keep the card's defaults.
    TextCardFaults faults;
    std::string expected;  // the line returned, or the NetworkError message
    // Decides how expected is read, and whether the connection must be open or closed afterwards.
    bool accepted;
};

void PrintTo(const ReplyCase& value, std::ostream* out) {
    *out << value.name;
}

class ReplyFraming : public TextClientTest, public ::testing::WithParamInterface<ReplyCase> {};

// A refusal has to close the connection, since bytes left over from a bad reply could otherwise be
// taken for the answer to the next command.
TEST_P(ReplyFraming, AcceptsOrRefusesAndClosesOnRefusal) {
    card.set_faults(GetParam().faults);
    if (GetParam().accepted) {
        EXPECT_EQ(client.send_command("PING"), GetParam().expected);
        EXPECT_TRUE(client.is_connected());
    } else {
        EXPECT_EQ(message_of<NetworkError>([&] { client.send_command("PING"); }),
                  GetParam().expected);
        EXPECT_FALSE(client.is_connected());
        if (!GetParam().faults.delivery.cut_after) {  // else the card itself hung up first
            // Confirms from the card's side that the socket was really closed, not just that the
            // client reports itself as unconnected.
            EXPECT_TRUE(card.wait_for_client_closes(1, 2s));
        }
    }
}

const std::string kStatusLine = "OK MASK=5 IO=OK";

// An acceptable line of exactly length bytes without its line end. The length must be at least 3,
// or the unsigned subtraction wraps around.
std::string padded(std::size_t length) {
    return "OK " + std::string(length - 3, 'X');
}

// The limit of 4096 bytes counts the line end and any white space after it: 4094 + 2 fits, 4093 +
// 2 + 1 fits, and 3998 + 2 + 97 = 4097 does not, though its line feed arrived in time. Pieces of 5
// bytes cut the status line into "OK MA" and "SK=5 ", so a client that takes one read for a reply
// fails. Carriage returns before the line feed are dropped while one inside the line stays. White
// space after the line is tolerated, but further text is an unsolicited reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyFraming,
    ::testing::Values(
        ReplyCase{"split_inside_MASK",
                  {.delivery = {.piece_size = 5, .piece_gap = 30ms}, .reply_line = kStatusLine},
                  kStatusLine,
                  true},
        ReplyCase{"cr_cr_lf", {.reply_line = kStatusLine, .line_end = "\r\r\n"}, kStatusLine, true},
        ReplyCase{"lf_lf", {.reply_line = kStatusLine, .line_end = "\n\n"}, kStatusLine, true},
        ReplyCase{"bare_lf", {.reply_line = kStatusLine, .line_end = "\n"}, kStatusLine, true},
        ReplyCase{"white_space_after",
                  {.reply_line = kStatusLine, .after_line = " \t\v\f\r\n"},
                  kStatusLine,
                  true},
        ReplyCase{"inner_cr_kept", {.reply_line = "OK A\rB"}, "OK A\rB", true},
        ReplyCase{"reply_of_4096_bytes", {.reply_line = padded(4094)}, padded(4094), true},
        ReplyCase{"4096_with_trailing_blank",
                  {.reply_line = padded(4093), .after_line = " "},
                  padded(4093),
                  true},
        ReplyCase{"lf_at_byte_4097", {.pad_to = 4097}, "Respuesta TCP demasiado larga", false},
        // The first byte alone, then the rest at once: the reads no longer end at byte 4096, so
        // the one that brings the line feed (byte 4000) also brings byte 4097.
        ReplyCase{"lf_arrived_but_4097_bytes",
                  {.delivery = {.first_piece = 1, .piece_gap = 30ms},
                   .reply_line = padded(3998),
                   .after_line = std::string(97, ' ')},
                  "Respuesta TCP demasiado larga",
                  false},
        ReplyCase{"endless_line",
                  {.reply_line = padded(10000), .line_end = ""},
                  "Respuesta TCP demasiado larga",
                  false},
        ReplyCase{"second_line",
                  {.reply_line = kStatusLine, .line_end = "\n", .after_line = "OK"},
                  "Se recibieron respuestas TCP adicionales no solicitadas",
                  false},
        ReplyCase{"non_ascii",
                  {.reply_line = "OK CAF", .non_ascii = true},
                  "Respuesta TCP no es texto ASCII",
                  false},
        ReplyCase{
            "ok_without_space", {.reply_line = "OK"}, "Respuesta TCP sin prefijo OK: OK", false},
        ReplyCase{"lower_case_ok",
                  {.reply_line = "ok PONG"},
                  "Respuesta TCP sin prefijo OK: ok PONG",
                  false},
        ReplyCase{
            "err_without_space", {.reply_line = "ERR"}, "Respuesta TCP sin prefijo OK: ERR", false},
        ReplyCase{"refusal", {.refusal = "RELAY_LOCKED"}, "Tarjeta: ERR RELAY_LOCKED", false},
        ReplyCase{"close_before_lf",
                  {.delivery = {.cut_after = 6}, .reply_line = kStatusLine},
                  "El equipo cerro TCP antes de terminar su respuesta",
                  false},
        ReplyCase{"close_without_reply",
                  {.delivery = {.cut_after = 0}},
                  "El equipo cerro TCP antes de terminar su respuesta",
                  false}),
    [](const auto& info) { return info.param.name; });

// ---- The overall deadline
// ------------------------------------------------------------------------------

TEST_F(TextClientTest, ADeadlineCoversTheWholeReplyHoweverItTrickles) {
    // 40 bytes, one every 50 ms: each piece comes well within the time-out, the whole reply not.
    card.set_faults({.delivery = {.piece_size = 1, .piece_gap = 50ms}, .pad_to = 40});
    // Taken after the connect in SetUp, so the measured time covers the command and its reply
    // alone.
    const auto start = std::chrono::steady_clock::now();
    // A time-out that started afresh with each piece would not expire with gaps of 50 ms, and the
    // reply would be accepted after all.
    EXPECT_THROW(client.send_command("PING"), velquor::TimeoutError);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound, 0.27 s, shows that the client used its time-out instead of giving up early;
    // the tenth allows for timer tolerance.
    EXPECT_GE(elapsed.count(), kTimeout.count() * 0.9);
    EXPECT_LT(elapsed.count(), 1.5);  // the reply would have taken about 2 s
    EXPECT_FALSE(client.is_connected());
}

TEST_F(TextClientTest, ASilentCardTimesOutAndTheConnectionIsClosed) {
    card.set_faults({.delivery = {.silent = true}});
    EXPECT_THROW(client.send_command("PING"), velquor::TimeoutError);
    EXPECT_FALSE(client.is_connected());
    // A reply that comes after the time-out must find no open connection, so the card has to see
    // the close too.
    EXPECT_TRUE(card.wait_for_client_closes(1, 2s));
}

// ---- response_mask
// ---------------------------------------------------------------------------------------

class ResponseMask : public ::testing::TestWithParam<std::pair<std::string, std::optional<int>>> {};

// response_mask is static and works on the line alone, so these cases need neither card nor
// connection. An empty expected value means that the line must be refused.
TEST_P(ResponseMask, TakesExactlyOneSpaceDelimitedToken) {
    const auto& [line, expected] = GetParam();
    if (expected) {
        EXPECT_EQ(VelquorTextClient::response_mask(line), *expected) << line;
    } else {
        EXPECT_EQ(message_of<NetworkError>([&] { VelquorTextClient::response_mask(line); }),
                  "La respuesta TCP no contiene una mascara valida de 8 reles")
            << line;
    }
}

// Tokens are split at spaces alone, so a tab or a comma stays part of its token and spoils it.
// Leading zeros are fine: 007 reads as 7. A token without a number, MASK=x, is passed over beside
// a good one, but a second numeric one makes the line ambiguous, even when it repeats the value or
// is out of range like 256. 4294967301 is 2^32 + 5, which a 32-bit parser that wraps around would
// read as 5.
INSTANTIATE_TEST_SUITE_P(
    Lines, ResponseMask,
    ::testing::Values(
        std::pair{"OK MASK=007", 7}, std::pair{"MASK=5 OK", 5}, std::pair{"OK MASK=0", 0},
        std::pair{"OK MASK=255 IO=OK", 255}, std::pair{"OK  MASK=9  IO=OK", 9},
        std::pair{"OK MASK=5 MASK=x", 5}, std::pair{"OK MASK=256", std::nullopt},
        std::pair{"OK INPUT_MASK=5", std::nullopt}, std::pair{"OK XMASK=5", std::nullopt},
        std::pair{"OK MASK=5,IO=OK", std::nullopt}, std::pair{"OK\tMASK=5", std::nullopt},
        std::pair{"OK MASK=5\t", std::nullopt}, std::pair{"OK MASK=1 MASK=1", std::nullopt},
        std::pair{"OK MASK=256 MASK=5", std::nullopt}, std::pair{"OK MASK=", std::nullopt},
        std::pair{"OK MASK=-1", std::nullopt}, std::pair{"OK MASK=+5", std::nullopt},
        std::pair{"OK mask=5", std::nullopt}, std::pair{"OK", std::nullopt},
        // 2^64 + 5: a parser that wraps around would read 5.
        std::pair{"OK MASK=18446744073709551621", std::nullopt},
        std::pair{"OK MASK=4294967301", std::nullopt}),
    velquor::test::described_by([](const auto& c) { return std::string(c.first); }));

// ---- Relay client operations
// -------------------------------------------------------------------------------

TEST_F(TextClientTest, StatusWithAFaultyDriverIsReturnedButNoMaskIsRead) {
    card.set_faults({.reply_line = "OK MASK=3 IO=ERROR"});
    // The faulty driver is reported as data: mask 3, health false and the line itself.
    // read_relay_mask() turns the same status into an error, so its callers do not get a mask from
    // a driver in fault.
    EXPECT_EQ(client.read_device_status(), DeviceStatus(3, false, "OK MASK=3 IO=ERROR"));
    EXPECT_EQ(message_of<NetworkError>([&] { client.read_relay_mask(); }),
              "El controlador de salidas reporta una falla");
    // The reply was well framed and began with OK, so the connection survives the error.
    EXPECT_TRUE(client.is_connected());
}

TEST_F(TextClientTest, StatusOfTheSimulatedCardCarriesTheWholeLine) {
    card.set_mask(0xA0);
    // 0xA0 is 160 in the card's decimal reply. The tokens the client has no use for, FW and
    // UPTIME, must not disturb it and stay in the kept line.
    EXPECT_EQ(client.read_device_status(),
              DeviceStatus(0xA0, true, "OK FW=2.7.4 MASK=160 IO=OK UPTIME=3600"));
    EXPECT_EQ(client.read_relay_mask(), 0xA0);
}

struct StatusCase {
    // The whole reply of the card to STATUS, without its line end.
    std::string line;
    std::string message;
};

void PrintTo(const StatusCase& value, std::ostream* out) {
    *out << "\"" << value.line << "\"";
}

class StatusTokens : public TextClientTest, public ::testing::WithParamInterface<StatusCase> {};

// Missing or repeated tokens are faults of content, not of framing: the call fails, but the line
// was read to its end and the connection can be used again.
TEST_P(StatusTokens, AreRequiredOnceEachAndTheConnectionStaysOpen) {
    card.set_faults({.reply_line = GetParam().line});
    EXPECT_EQ(message_of<NetworkError>([&] { client.read_device_status(); }), GetParam().message);
    EXPECT_TRUE(client.is_connected());
}

constexpr const char* kNoHealth = "STATUS no incluye la salud del controlador de salidas";
constexpr const char* kNoMask = "La respuesta TCP no contiene una mascara valida de 8 reles";

// IO follows the same token rules as MASK: one exact token between spaces. A repeat is refused
// even when both agree, IO=OKAY and XIO=OK do not count, and the tab makes "X\tIO=OK" a single
// token. The last two lines tell the order of the checks by their message, the very last one with
// a good IO token beside a mask out of range.
INSTANTIATE_TEST_SUITE_P(Lines, StatusTokens,
                         ::testing::Values(StatusCase{"OK MASK=1 IO=OK IO=OK", kNoHealth},
                                           StatusCase{"OK MASK=1 IO=OK IO=ERROR", kNoHealth},
                                           StatusCase{"OK MASK=1", kNoHealth},
                                           StatusCase{"OK MASK=1 IO=OKAY", kNoHealth},
                                           StatusCase{"OK MASK=1 XIO=OK", kNoHealth},
                                           StatusCase{"OK MASK=1 X\tIO=OK", kNoHealth},
                                           // The mask is looked for first.
                                           StatusCase{"OK IO=OK", kNoMask},
                                           StatusCase{"OK MASK=300 IO=OK", kNoMask}),
                         velquor::test::described_by([](const StatusCase& c) { return c.line; }));

class OutOfRangeWrite : public TextClientTest,
                        public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(OutOfRangeWrite, IsRefusedBeforeSending) {
    // The parameter is a 64-bit integer, so the extreme values reach the client whole.
    EXPECT_EQ(message_of<ValueError>([&] { client.write_relay_mask(GetParam()); }),
              "La mascara debe estar entre 0 y 255");
    EXPECT_TRUE(client.is_connected());
    // Puts one STATUS in the card's record. A MASK command sent by mistake would stand before it.
    client.read_relay_mask();
    EXPECT_EQ(card.commands(), (std::vector<std::string>{"STATUS"}));
}

// Cut down to 8 bits, 256 and the smallest value become 0, and -1 and the largest become 255. All
// of those are valid masks, so the range has to be checked before the value is narrowed.
INSTANTIATE_TEST_SUITE_P(Masks, OutOfRangeWrite,
                         ::testing::Values(256, -1, std::numeric_limits<std::int64_t>::max(),
                                           std::numeric_limits<std::int64_t>::min()),
                         velquor::test::described_by([](std::int64_t mask) {
                             return "mask " + std::to_string(mask);
                         }));

TEST_F(TextClientTest, WriteSendsTheMaskAndRequiresItsEcho) {
    client.write_relay_mask(5);
    client.write_relay_mask(0);
    client.write_relay_mask(255);
    // The mask goes out in plain decimal, one command for each write. These writes return without
    // an error because the card's reply repeats the mask it was sent.
    EXPECT_EQ(card.requests(),
              (std::vector<velquor::Bytes>{bytes_of("MASK 5\r\n"), bytes_of("MASK 0\r\n"),
                                           bytes_of("MASK 255\r\n")}));
    EXPECT_EQ(card.mask(), 255);

    // A valid reply with the wrong mask: 4 comes back for the 5 that is sent, so an OK alone does
    // not confirm a write.
    card.set_faults({.reply_line = "OK MASK=4"});
    EXPECT_EQ(message_of<NetworkError>([&] { client.write_relay_mask(5); }),
              "TCP no confirmo la mascara enviada");
    // The line itself was in order, so the missing confirmation does not cost the connection.
    EXPECT_TRUE(client.is_connected());
}

TEST_F(TextClientTest, VerifyComparesTheFullExpectedValue) {
    card.set_mask(4);
    EXPECT_EQ(client.verify_relay_mask(4), 4);
    EXPECT_EQ(message_of<NetworkError>([&] { client.verify_relay_mask(5); }),
              "Mascara leida 4, esperada 5");
    // 260 is 256 + 4. Compared in 8 bits it would equal the card's 4 and pass, so the expected
    // value must not be narrowed.
    EXPECT_EQ(message_of<NetworkError>([&] { client.verify_relay_mask(260); }),
              "Mascara leida 4, esperada 260");
    // The mask still matches here, yet a driver in fault makes the check fail.
    card.set_io_ok(false);
    EXPECT_EQ(message_of<NetworkError>([&] { client.verify_relay_mask(4); }),
              "El controlador de salidas reporta una falla");
    // Four verifications, four STATUS commands: a mask is read anew for each call, and a failed
    // comparison is not tried again.
    EXPECT_EQ(card.commands(), (std::vector<std::string>(4, "STATUS")));
    EXPECT_TRUE(client.is_connected());
}

struct TextOperation {
    std::string name;
    // Any result is dropped, so calls with different return types fit one signature.
    std::function<void(VelquorTextClient&)> run;
};

// Does not build on TextClientTest, whose SetUp would connect the client.
class TextNotConnected : public ::testing::TestWithParam<TextOperation> {};

TEST_P(TextNotConnected, FailsWithoutSending) {
    TextTcpCard card(TextCardKind::relay);
    VelquorTextClient client(card.host(), card.port(), kTimeout);
    EXPECT_EQ(message_of<NetworkError>([&] { GetParam().run(client); }),
              "La conexion TCP no esta abierta");
    // No operation may open the connection on its own; connecting is left to the caller.
    EXPECT_EQ(card.connections_accepted(), 0u);
}

// The arguments are all valid, so the error can only come from the connection check and not from
// the check of the command or the mask.
INSTANTIATE_TEST_SUITE_P(
    Operations, TextNotConnected,
    ::testing::Values(
        TextOperation{"send_command", [](VelquorTextClient& c) { c.send_command("PING"); }},
        TextOperation{"read_device_status", [](VelquorTextClient& c) { c.read_device_status(); }},
        TextOperation{"read_relay_mask", [](VelquorTextClient& c) { c.read_relay_mask(); }},
        TextOperation{"write_relay_mask", [](VelquorTextClient& c) { c.write_relay_mask(1); }},
        TextOperation{"verify_relay_mask", [](VelquorTextClient& c) { c.verify_relay_mask(1); }}),
    velquor::test::NamedCase());

}  // namespace
