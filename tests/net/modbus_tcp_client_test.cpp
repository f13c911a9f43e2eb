// The Modbus TCP client against simulated cards over real loopback sockets.

#include "net/modbus_tcp_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/errors.h"
#include "sim/net/modbus_tcp_card.h"
#include "tests/support/case_names.h"

namespace {

using velquor::Bytes;
using velquor::hex_dump;
using velquor::ModbusTcpClient;
using velquor::ModbusTcpError;
using velquor::sim::ModbusCardFaults;
using velquor::sim::ModbusCardKind;
using velquor::sim::ModbusTcpCard;
using namespace std::chrono_literals;

// Short because the time-out tests wait it out in full. The delivery gaps further down are chosen
// against it: 9 gaps of 15 ms fit inside, and a single gap of 150 ms is half of it.
constexpr velquor::Seconds kClientTimeout{0.3};

// Turns frames into text so that a failed comparison shows readable bytes, in the same form as the
// expected strings of the tables.
std::vector<std::string> dumps(const std::vector<Bytes>& frames) {
    std::vector<std::string> result;
    for (const Bytes& frame : frames) {
        result.push_back(hex_dump(frame));
    }
    return result;
}

// Runs op and returns the ModbusTcpError message it raised ("" when it raised none).
std::string modbus_error_of(const std::function<void()>& op) {
    // An exception of an unrelated type passes through, and GoogleTest reports it as a failure.
    // The callers expect a non-empty message, so an operation that raises nothing fails their
    // comparison too.
    try {
        op();
    } catch (const ModbusTcpError& error) {
        return error.what();
    }
    return "";
}

// Shared fixture: a simulated card and a client joined to it. Tests call connect_to() first, since
// both pointers are null until then, and set faults or registers on the card afterwards, before
// the request they are meant for.
class ModbusClientTest : public ::testing::Test {
  protected:
    // Card and client get the same unit id, so replies pass the client's unit check unless a fault
    // changes them.
    void connect_to(ModbusCardKind kind, std::uint8_t unit_id = 1) {
        card = std::make_unique<ModbusTcpCard>(kind, unit_id);
        client =
            std::make_unique<ModbusTcpClient>(card->host(), card->port(), unit_id, kClientTimeout);
        client->connect();
    }

    // Declared before the client and therefore destroyed after it: the client closes its side
    // while the card still exists.
    std::unique_ptr<ModbusTcpCard> card;
    std::unique_ptr<ModbusTcpClient> client;
};

// ---- Request bytes of every operation ---------------------------------------------------------

struct RequestCase {
    // Also serves as the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    ModbusCardKind kind;
    std::uint8_t unit_id;
    std::function<void(ModbusTcpClient&)> op;
    std::vector<std::string> expected;  // hex dumps of the request ADUs, in order
};

// GoogleTest finds this overload by argument lookup. Without it the parameter, which holds a
// std::function, would be printed as raw bytes.
void PrintTo(const RequestCase& value, std::ostream* out) {
    *out << value.name;
}

class ModbusRequestBytes : public ModbusClientTest,
                           public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ModbusRequestBytes, AreExactlyTheseAdus) {
    connect_to(GetParam().kind, GetParam().unit_id);
    GetParam().op(*client);
    // Compares the whole list, so an additional, missing or reordered request fails as well as a
    // wrong byte.
    EXPECT_EQ(dumps(card->requests()), GetParam().expected);
}

// In 00 01 00 00 00 06 01 01 00 00 00 08 the fields are transaction 1, protocol 0, length 6, unit
// 1, function 01, start 0 and quantity 8. The length counts the unit id and what follows it. A
// mask write has 8 such bytes, as a byte count and the mask come last; 0x1FF goes out as FF. The
// card-level reads send two requests, each with its own transaction id.
INSTANTIATE_TEST_SUITE_P(
    Operations, ModbusRequestBytes,
    ::testing::Values(RequestCase{"read_relay_mask",
                                  ModbusCardKind::relay,
                                  1,
                                  [](ModbusTcpClient& c) { c.read_relay_mask(); },
                                  {"00 01 00 00 00 06 01 01 00 00 00 08"}},
                      RequestCase{"write_relay_mask_unit_5",
                                  ModbusCardKind::relay,
                                  5,
                                  [](ModbusTcpClient& c) { c.write_relay_mask(0xA5); },
                                  {"00 01 00 00 00 08 05 0F 00 00 00 08 01 A5"}},
                      RequestCase{"write_relay_mask_keeps_low_8_bits",
                                  ModbusCardKind::relay,
                                  1,
                                  [](ModbusTcpClient& c) { c.write_relay_mask(0x1FF); },
                                  {"00 01 00 00 00 08 01 0F 00 00 00 08 01 FF"}},
                      RequestCase{"verify_relay_mask",
                                  ModbusCardKind::relay,
                                  1,
                                  [](ModbusTcpClient& c) { c.verify_relay_mask(0); },
                                  {"00 01 00 00 00 06 01 01 00 00 00 08"}},
                      RequestCase{"read_holding_registers",
                                  ModbusCardKind::relay,
                                  7,
                                  [](ModbusTcpClient& c) { c.read_holding_registers(1, 3); },
                                  {"00 01 00 00 00 06 07 03 00 01 00 03"}},
                      RequestCase{"read_device_status",
                                  ModbusCardKind::relay,
                                  1,
                                  [](ModbusTcpClient& c) { c.read_device_status(); },
                                  {"00 01 00 00 00 06 01 03 00 01 00 03",
                                   "00 02 00 00 00 06 01 01 00 00 00 08"}},
                      RequestCase{"read_discrete_inputs",
                                  ModbusCardKind::input,
                                  1,
                                  [](ModbusTcpClient& c) { c.read_discrete_inputs(2, 3); },
                                  {"00 01 00 00 00 06 01 02 00 02 00 03"}},
                      RequestCase{"read_input_indicators",
                                  ModbusCardKind::input,
                                  247,
                                  [](ModbusTcpClient& c) { c.read_input_indicators(); },
                                  {"00 01 00 00 00 06 F7 02 00 00 00 08",
                                   "00 02 00 00 00 06 F7 03 00 00 00 04"}}),
    [](const auto& info) { return info.param.name; });

// ---- Transaction identifier ---------------------------------------------------------------------

std::vector<int> transaction_ids(const ModbusTcpCard& card) {
    std::vector<int> ids;
    for (const Bytes& request : card.requests()) {
        // The identifier is sent high byte first: FF FF gives 65535. The bytes are promoted to int
        // before the shift, so nothing is lost.
        ids.push_back(request[0] << 8 | request[1]);
    }
    return ids;
}

TEST_F(ModbusClientTest, TransactionIdStartsAtOneAndSurvivesReconnect) {
    connect_to(ModbusCardKind::relay);
    // transaction_id() reports the identifier used last, and 0 means that no request was made yet.
    EXPECT_EQ(client->transaction_id(), 0);
    client->read_relay_mask();
    client->read_relay_mask();
    // The counter belongs to the client and not to the connection, so the request after
    // reconnecting carries 3 and does not start again at 1.
    client->close();
    client->connect();
    client->read_relay_mask();
    EXPECT_EQ(transaction_ids(*card), (std::vector<int>{1, 2, 3}));

    // A second client on the same card counts from 1 by itself. The card lists requests from both
    // connections, hence the look at the last entry.
    ModbusTcpClient fresh(card->host(), card->port(), 1, kClientTimeout);
    fresh.connect();
    fresh.read_relay_mask();
    EXPECT_EQ(transaction_ids(*card).back(), 1);
}

TEST_F(ModbusClientTest, TransactionIdWrapsFrom65535ToOneNeverZero) {
    connect_to(ModbusCardKind::relay);
    // Sets the identifier used last, so the next request takes 65534 + 1 = 65535. The one after it
    // goes to 1, skipping the 0 that marks an unused client.
    client->set_transaction_id(65534);
    client->read_relay_mask();  // the 65535th request of a client
    client->read_relay_mask();
    client->read_relay_mask();
    EXPECT_EQ(transaction_ids(*card), (std::vector<int>{65535, 1, 2}));
    EXPECT_EQ(client->transaction_id(), 2);
}

// ---- MBAP header checks, in their order ---------------------------------------------------------

struct HeaderCase {
    // Used as the test's name, so it must be unique and a valid identifier.
    std::string name;
    ModbusCardFaults faults;
    std::string message;
};

void PrintTo(const HeaderCase& value, std::ostream* out) {
    *out << value.name;
}

class ModbusHeaderChecks : public ModbusClientTest,
                           public ::testing::WithParamInterface<HeaderCase> {};

// The cards below send the header alone and then stay silent, so a client that went on to read the
// body would run into a time-out instead of the expected message.
TEST_P(ModbusHeaderChecks, RefuseTheReplyBeforeReadingItsBody) {
    // Unit 5 makes a reply from unit 0 a mismatch, which the unit_0_for_unit_5 case needs.
    connect_to(ModbusCardKind::relay, 5);
    card->set_faults(GetParam().faults);
    EXPECT_EQ(modbus_error_of([&] { client->read_relay_mask(); }), GetParam().message);
    // The client keeps its connection; its users drop it.
    EXPECT_TRUE(client->is_connected());
}

// Seven bytes are the whole MBAP header: transaction, protocol and length at two bytes each, then
// the unit id. The connection stays open after the cut, so a client reading on would wait and not
// see a close.
velquor::sim::Delivery header_only() {
    return {.cut_after = 7, .close_after_cut = false};
}

// The length counts the unit id and the PDU. It needs at least 2, for the unit id and a function
// code, and at most 254, for the unit id and a 253-byte PDU; so 0, 1, 255 and 65535 are refused.
// The case transaction_id_checked_first breaks four fields at once, and its message shows which is
// judged first.
INSTANTIATE_TEST_SUITE_P(
    Faults, ModbusHeaderChecks,
    ::testing::Values(
        HeaderCase{
            "wrong_transaction_id", {.transaction_id_offset = 1}, "Transaction ID inesperado"},
        HeaderCase{"transaction_id_checked_first",
                   {.delivery = header_only(),
                    .transaction_id_offset = 7,
                    .protocol_id = 1,
                    .unit_id = 0,
                    .length_field = 255},
                   "Transaction ID inesperado"},
        HeaderCase{"protocol_1", {.protocol_id = 1}, "Encabezado MBAP invalido"},
        HeaderCase{"unit_0_for_unit_5", {.unit_id = 0}, "Encabezado MBAP invalido"},
        HeaderCase{
            "length_0", {.delivery = header_only(), .length_field = 0}, "Encabezado MBAP invalido"},
        HeaderCase{
            "length_1", {.delivery = header_only(), .length_field = 1}, "Encabezado MBAP invalido"},
        HeaderCase{"length_255",
                   {.delivery = header_only(), .length_field = 255},
                   "Encabezado MBAP invalido"},
        HeaderCase{"length_65535",
                   {.delivery = header_only(), .length_field = 65535},
                   "Encabezado MBAP invalido"}),
    [](const auto& info) { return info.param.name; });

// ---- Lengths 2 and 254, exception replies -------------------------------------------------------

TEST_F(ModbusClientTest, ExceptionWithCodeIsReported) {
    connect_to(ModbusCardKind::relay);
    // The card answers with an exception in place of the coils. The code appears in the message as
    // two hex digits.
    card->set_faults({.exception_code = 0x02});
    EXPECT_EQ(modbus_error_of([&] { client->read_relay_mask(); }), "Excepcion Modbus 0x02");
}

TEST_F(ModbusClientTest, LengthTwoExceptionWithoutCodeReadsMinusOne) {
    connect_to(ModbusCardKind::relay);
    // A length of 2 is still accepted, leaving a PDU with the function byte alone. The absent code
    // is shown as -1 behind the 0x prefix, and the client must not read a byte that was not sent.
    card->set_faults({.exception_without_code = true});  // PDU 83, length field 2
    EXPECT_EQ(modbus_error_of([&] { client->read_holding_registers(1, 3); }),
              "Excepcion Modbus 0x-1");
}

TEST_F(ModbusClientTest, LengthTwoHundredFiftyFourIsReadWholeAndStaysInStep) {
    connect_to(ModbusCardKind::relay);
    // 253 PDU bytes and the unit id give a length field of 254, the largest accepted.
    Bytes long_exception(253, 0x00);
    // 0x81 is function 01 with the high bit set, which marks an exception reply to the coil read.
    // The next byte is the exception code, and the zeros after it are padding the client must
    // still take off the socket.
    long_exception[0] = 0x81;
    long_exception[1] = 0x04;
    // Only one reply is replaced, so the second read below gets the card's normal answer.
    card->set_faults({.reply_pdu = long_exception, .times = 1});
    EXPECT_EQ(modbus_error_of([&] { client->read_relay_mask(); }), "Excepcion Modbus 0x04");
    // All 253 body bytes were taken, so the next reply is met in step.
    card->set_coils(0x3C);
    // Bytes left over from the long reply would be taken for the next header here, and the read
    // would fail instead of returning the mask.
    EXPECT_EQ(client->read_relay_mask(), 0x3C);
}

// ---- Early close
// ---------------------------------------------------------------------------------

class ModbusEarlyClose : public ModbusClientTest,
                         public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ModbusEarlyClose, IsReportedAsTheCardClosing) {
    connect_to(ModbusCardKind::relay);
    // Unlike header_only(), this leaves close_after_cut at its default, and the expected message
    // relies on the card closing. A full coil reply has 10 bytes, 7 of header and then function,
    // byte count and mask, so a cut after 9 loses just the mask.
    card->set_faults({.delivery = {.cut_after = GetParam()}});
    EXPECT_EQ(modbus_error_of([&] { client->read_relay_mask(); }), "El equipo cerro la conexion");
}

// Before any byte, after 4 of the 7 header bytes, after the header, inside the body.
INSTANTIATE_TEST_SUITE_P(CutAfter, ModbusEarlyClose, ::testing::Values(0, 4, 7, 9),
                         velquor::test::described_by([](int bytes) {
                             return "after " + std::to_string(bytes) + " bytes";
                         }));

// ---- Reply checks of every operation ------------------------------------------------------------

struct ReplyCase {
    std::string name;
    ModbusCardKind kind;
    std::function<void(ModbusTcpClient&)> op;
    // The PDU alone, starting at the function code. The header around it must pass its checks, as
    // the expected messages come from the checks of the PDU.
    Bytes reply_pdu;
    std::string message;
};

void PrintTo(const ReplyCase& value, std::ostream* out) {
    *out << value.name;
}

class ModbusReplyChecks : public ModbusClientTest,
                          public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ModbusReplyChecks, RefuseMalformedReplies) {
    connect_to(GetParam().kind);
    // The fault stands in for the card's own answer, so the malformed PDU arrives whatever the
    // coils, inputs or registers hold.
    card->set_faults({.reply_pdu = GetParam().reply_pdu});
    EXPECT_EQ(modbus_error_of([&] { GetParam().op(*client); }), GetParam().message);
}

// Named here because several rows share each operation. The quantities matter to the rows: 8 coils
// fill one data byte, and 3 registers fill 6.
const auto read_coils = [](ModbusTcpClient& c) { c.read_relay_mask(); };
const auto write_coils = [](ModbusTcpClient& c) { c.write_relay_mask(5); };
const auto read_registers = [](ModbusTcpClient& c) { c.read_holding_registers(1, 3); };
const auto read_inputs = [](ModbusTcpClient& c) { c.read_discrete_inputs(); };

// Each row breaks one thing. An FC15 reply must echo start 0 and quantity 8 and end there. For 3
// registers, fc03_byte_count_4 sends 6 data bytes but declares 4, while fc03_two_registers agrees
// with itself, 4 declared and 4 sent, yet is one register short. So the client has to compare both
// the declared count and the real size with what it asked for.
INSTANTIATE_TEST_SUITE_P(
    Replies, ModbusReplyChecks,
    ::testing::Values(ReplyCase{"fc01_byte_count_2",
                                ModbusCardKind::relay,
                                read_coils,
                                {0x01, 0x02, 0x05, 0x00},
                                "Respuesta de lectura de coils invalida"},
                      ReplyCase{"fc01_short",
                                ModbusCardKind::relay,
                                read_coils,
                                {0x01, 0x01},
                                "Respuesta de lectura de coils invalida"},
                      ReplyCase{"fc01_wrong_function",
                                ModbusCardKind::relay,
                                read_coils,
                                {0x02, 0x01, 0x05},
                                "Respuesta de lectura de coils invalida"},
                      ReplyCase{"fc15_quantity_7",
                                ModbusCardKind::relay,
                                write_coils,
                                {0x0F, 0x00, 0x00, 0x00, 0x07},
                                "El equipo no confirmo la escritura FC15"},
                      ReplyCase{"fc15_start_1",
                                ModbusCardKind::relay,
                                write_coils,
                                {0x0F, 0x00, 0x01, 0x00, 0x08},
                                "El equipo no confirmo la escritura FC15"},
                      ReplyCase{"fc15_extra_byte",
                                ModbusCardKind::relay,
                                write_coils,
                                {0x0F, 0x00, 0x00, 0x00, 0x08, 0x01},
                                "El equipo no confirmo la escritura FC15"},
                      ReplyCase{"fc03_byte_count_4",
                                ModbusCardKind::relay,
                                read_registers,
                                {0x03, 0x04, 0x00, 0x01, 0x01, 0xF6, 0x00, 0x01},
                                "Respuesta de registros invalida"},
                      ReplyCase{"fc03_two_registers",
                                ModbusCardKind::relay,
                                read_registers,
                                {0x03, 0x04, 0x00, 0x01, 0x01, 0xF6},
                                "Respuesta de registros invalida"},
                      ReplyCase{"fc03_wrong_function",
                                ModbusCardKind::relay,
                                read_registers,
                                {0x04, 0x06, 0x00, 0x01, 0x01, 0xF6, 0x00, 0x01},
                                "Respuesta de registros invalida"},
                      ReplyCase{"fc02_byte_count_2",
                                ModbusCardKind::input,
                                read_inputs,
                                {0x02, 0x02, 0x81, 0x00},
                                "Respuesta FC02 de entradas discretas invalida"},
                      ReplyCase{"fc02_wrong_function",
                                ModbusCardKind::input,
                                read_inputs,
                                {0x01, 0x01, 0x81},
                                "Respuesta FC02 de entradas discretas invalida"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ModbusClientTest, DiscreteInputsAreReturnedAsReceived) {
    connect_to(ModbusCardKind::input);
    // Bits above the quantity asked for are not cleared by the client.
    card->set_faults({.reply_pdu = Bytes{0x02, 0x01, 0xFF}});
    // Three inputs were asked for, which would be 0x07 if the client masked the byte. A caller
    // that wants only those bits has to mask them itself.
    EXPECT_EQ(client->read_discrete_inputs(0, 3), 0xFF);
}

// ---- Relay mask write and verification ----------------------------------------------------------

TEST_F(ModbusClientTest, WriteThenVerifyRoundTrips) {
    connect_to(ModbusCardKind::relay);
    client->write_relay_mask(0x96);
    // Looks at the card directly, so the write is proven without relying on the client's own read.
    EXPECT_EQ(card->coils(), 0x96);
    EXPECT_EQ(client->verify_relay_mask(0x96), 0x96);
}

TEST_F(ModbusClientTest, VerifyComparesLowBitsButShowsTheFullExpectedValue) {
    connect_to(ModbusCardKind::relay);
    card->set_coils(0xFF);
    // Only the low 8 bits are compared: 0x1FF becomes 0xFF, which matches. The return value is the
    // mask that was read, not the one passed in.
    EXPECT_EQ(client->verify_relay_mask(0x1FF), 0xFF);
    card->set_coils(0x0F);
    // Here 0x0F differs from 0xFF, and the message shows the caller's unmasked 0x1FF.
    EXPECT_EQ(modbus_error_of([&] { client->verify_relay_mask(0x1FF); }),
              "Lectura 0x0F; se esperaba 0x1FF");
    // The masks must be equal: 0x0F contains both bits of 0x05 and is refused all the same. Both
    // values are padded to two digits.
    EXPECT_EQ(modbus_error_of([&] { client->verify_relay_mask(0x05); }),
              "Lectura 0x0F; se esperaba 0x05");
}

// ---- Discrete input range
// -------------------------------------------------------------------------

class DiscreteInputRange : public ModbusClientTest,
                           public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(DiscreteInputRange, IsRefusedBeforeAnythingIsSent) {
    connect_to(ModbusCardKind::input);
    const auto [start, quantity] = GetParam();
    try {
        // The range is refused with ValueError and not ModbusTcpError, so modbus_error_of would
        // not serve here.
        client->read_discrete_inputs(start, quantity);
        FAIL() << "no error";
    } catch (const velquor::ValueError& error) {
        EXPECT_STREQ(error.what(), "Rango de entradas no válido");
    }
    // Nothing was sent and no identifier was used up.
    client->read_discrete_inputs(7, 1);
    EXPECT_EQ(dumps(card->requests()),
              (std::vector<std::string>{"00 01 00 00 00 06 01 02 00 07 00 01"}));
}

// The card has 8 inputs, numbered from 0, so start must not be negative, quantity must be at least
// 1, and their sum at most 8. The pairs 4 and 5, 8 and 1, and 7 and 2 each reach 9, one too far.
INSTANTIATE_TEST_SUITE_P(Ranges, DiscreteInputRange,
                         ::testing::Values(std::pair{4, 5}, std::pair{8, 1}, std::pair{0, 0},
                                           std::pair{0, 9}, std::pair{-1, 1}, std::pair{7, 2}),
                         velquor::test::described_by([](const auto& c) {
                             return "first " + std::to_string(c.first) + " count " +
                                    std::to_string(c.second);
                         }));

// ---- Card-level reads
// ------------------------------------------------------------------------------

TEST_F(ModbusClientTest, DeviceStatusStopsAtAForeignUnitId) {
    connect_to(ModbusCardKind::relay);
    // Register 1 holds the unit id the card reports about itself. The header still carries unit 1,
    // so the reply passes the header checks and is refused only by the content of the register.
    card->set_holding_register(1, 3);
    EXPECT_EQ(modbus_error_of([&] { client->read_device_status(); }),
              "El equipo reporto Unit ID 3; se esperaba 1");
    // An assertion that ends the test, because the next line indexes the list.
    ASSERT_EQ(card->request_count(), 1u);  // no FC01 followed
    // Byte 7 is the function code, the first one after the 7-byte header.
    EXPECT_EQ(card->requests()[0][7], 0x03);
}

TEST_F(ModbusClientTest, DeviceStatusReportsAFaultyDriverWithoutRaising) {
    connect_to(ModbusCardKind::relay);
    card->set_coils(0x21);
    // Register 3 is the driver's health. A 0 there becomes false and IO=ERROR in the status, and
    // the coils are still read and returned.
    card->set_holding_register(3, 0);
    EXPECT_EQ(client->read_device_status(),
              velquor::DeviceStatus(0x21, false,
                                    "Modbus TCP · Unit ID 1 · puerto reportado 502 · IO=ERROR"));
    // Changing register 2 changes the port in the text, which shows that it is the port the card
    // reports and not the one the client is connected to.
    card->set_holding_register(2, 1502);
    card->set_holding_register(3, 1);
    EXPECT_EQ(client->read_device_status(),
              velquor::DeviceStatus(0x21, true,
                                    "Modbus TCP · Unit ID 1 · puerto reportado 1502 · IO=OK"));
}

struct IndicatorCase {
    std::uint8_t inputs;
    // The value put into holding register 3; the rows show that exactly 1 counts as healthy among
    // those tried.
    std::uint16_t health;
    velquor::InputIndicators expected;
};

// Also supplies the test names through PrintToString, so the text must differ from row to row. The
// cast matters: a std::uint8_t would be streamed as a character, while 0x81 is now shown as 129.
void PrintTo(const IndicatorCase& value, std::ostream* out) {
    *out << "inputs " << int(value.inputs) << ", register 3 = " << value.health;
}

// Shares its name with velquor::InputIndicators, so that type is written with its namespace in
// this file; a using declaration for it would clash with this class.
class InputIndicators : public ModbusClientTest,
                        public ::testing::WithParamInterface<IndicatorCase> {};

TEST_P(InputIndicators, ComeFromFc02AndRegisterThree) {
    connect_to(ModbusCardKind::input);
    card->set_discrete_inputs(GetParam().inputs);
    // Registers 0 to 3 are read together. Odd values in the first two show that they do not affect
    // the result.
    card->set_holding_register(0, 0xBEEF);
    card->set_holding_register(1, 99);  // no unit check here
    card->set_holding_register(3, GetParam().health);
    EXPECT_EQ(client->read_input_indicators(), GetParam().expected);
}

// The pair 0x81 with health 2 shows that health is not a test for non-zero: 1 gives true, 0 and 2
// give false. The inputs are passed on in either case.
INSTANTIATE_TEST_SUITE_P(Readings, InputIndicators,
                         ::testing::Values(IndicatorCase{0x81, 1, {0x81, true}},
                                           IndicatorCase{0x81, 2, {0x81, false}},
                                           IndicatorCase{0x00, 0, {0x00, false}},
                                           IndicatorCase{0xFF, 1, {0xFF, true}}),
                         velquor::test::described_by([](const IndicatorCase& c) {
                             return ::testing::PrintToString(c);
                         }));

// ---- Without a connection
// -------------------------------------------------------------------------

struct ModbusOperation {
    std::string name;
    std::function<void(ModbusTcpClient&)> run;
};

// Does not use the ModbusClientTest fixture, whose connect_to() would open the connection these
// tests must do without.
class ModbusNotConnected : public ::testing::TestWithParam<ModbusOperation> {};

TEST_P(ModbusNotConnected, FailsAndSendsNothing) {
    ModbusTcpCard card(ModbusCardKind::relay);
    ModbusTcpClient client(card.host(), card.port(), 1, kClientTimeout);
    // The operations are tried in two states, never connected and closed again, because a closed
    // client must not keep a stale socket it would still write to.
    EXPECT_EQ(modbus_error_of([&] { GetParam().run(client); }), "La conexion TCP no esta abierta");
    client.connect();
    client.close();
    EXPECT_EQ(modbus_error_of([&] { GetParam().run(client); }), "La conexion TCP no esta abierta");
    // Counts over both attempts. With the identifier still 0 below, the connection check is shown
    // to come before a request is numbered or sent.
    EXPECT_EQ(card.request_count(), 0u);
    EXPECT_EQ(client.transaction_id(), 0);
}

// Holds the card-level operations as well as the single requests, so that a composite read is also
// shown to fail at its first step.
INSTANTIATE_TEST_SUITE_P(
    Operations, ModbusNotConnected,
    ::testing::Values(
        ModbusOperation{"read_relay_mask", [](ModbusTcpClient& c) { c.read_relay_mask(); }},
        ModbusOperation{"write_relay_mask", [](ModbusTcpClient& c) { c.write_relay_mask(1); }},
        ModbusOperation{"verify_relay_mask", [](ModbusTcpClient& c) { c.verify_relay_mask(1); }},
        ModbusOperation{"read_discrete_inputs",
                        [](ModbusTcpClient& c) { c.read_discrete_inputs(); }},
        ModbusOperation{"read_holding_registers",
                        [](ModbusTcpClient& c) { c.read_holding_registers(0, 4); }},
        ModbusOperation{"read_device_status", [](ModbusTcpClient& c) { c.read_device_status(); }},
        ModbusOperation{"read_input_indicators",
                        [](ModbusTcpClient& c) { c.read_input_indicators(); }}),
    velquor::test::NamedCase());

// ---- Timing: one deadline for the whole request, however the reply travels
// ------------------

TEST_F(ModbusClientTest, AReplyInPiecesWithinTheTimeOutIsTaken) {
    connect_to(ModbusCardKind::relay);
    card->set_coils(0x42);
    // 10 reply bytes, one every 15 ms: 135 ms in all, inside the 300 ms time-out.
    card->set_faults({.delivery = {.piece_size = 1, .piece_gap = 15ms}});
    EXPECT_EQ(client->read_relay_mask(), 0x42);
}

// The longest reply there is, one byte every 150 ms: each byte comes well within the time-out,
// the whole reply would take 39 s. The request ends at its time-out all the same.
TEST_F(ModbusClientTest, ATricklingReplyEndsAtTheRequestsTimeOut) {
    connect_to(ModbusCardKind::relay);
    // 253 PDU bytes and 7 header bytes make 260, and 260 times 150 ms is the 39 s. A time-out that
    // started anew with each byte would not end this request; a single deadline does.
    card->set_faults(
        {.delivery = {.piece_size = 1, .piece_gap = 150ms}, .reply_pdu = Bytes(253, 0x01)});
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    // Caught by hand because the expected type is TimeoutError. Taking the reply is recorded as a
    // failure without leaving the test, so the time checks below still run.
    try {
        client->read_relay_mask();
        ADD_FAILURE() << "the trickling reply was taken";
    } catch (const velquor::TimeoutError& error) {
        message = error.message();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(message, "Tiempo de espera agotado");
    // With a time-out of 0.3 s the accepted span is 0.27 s to 0.55 s: the lower bound refuses
    // giving up early, the upper one leaves room for a slow machine.
    EXPECT_GE(took.count(), kClientTimeout.count() * 0.9);
    EXPECT_LT(took.count(), kClientTimeout.count() + 0.25);
}

TEST_F(ModbusClientTest, ASilentCardTimesOutAndTheConnectionIsKept) {
    connect_to(ModbusCardKind::relay);
    // Not one reply byte is sent, so the wait for the header itself has to end at the deadline.
    card->set_faults({.delivery = {.silent = true}});
    EXPECT_THROW(client->read_relay_mask(), velquor::TimeoutError);
    // The client does not close by itself after a time-out. Dropping the connection is left to its
    // user, as with a refused header.
    EXPECT_TRUE(client->is_connected());
}

}  // namespace
