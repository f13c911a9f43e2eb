// The frame trace's decoder: every frame the program sends or can receive, on each link, read as
// a technician reads it, and the line the front ends show.
#include <gtest/gtest.h>

#include <QDateTime>

#include <string>

#include "common/frame_trace.h"
#include "procedures/frame_lines.h"
#include "tests/support/case_names.h"
#include "tests/support/hex_bytes.h"

namespace velquor {
namespace {

using testing::from_hex;

// Feeds fixed bytes to describe_frame, with the link they travelled on and the kind given to them,
// and compares the two texts it returns: the bytes as shown and their meaning. The rows are data
// for one shared test body, FrameDecoding, instantiated once per link, so a new frame needs a row
// and no new code. Both texts are compared whole, so a change of wording, accent or separator in
// the decoder breaks the rows that carry it. Two plain tests after the tables cover what the rows
// leave out: the order of the parts on the line and the clock time.
struct DecodeCase {
    // The same name may stand in two tables, as write_relays does under Rtu and ModbusTcp, since
    // the suite prefix keeps the tests apart.
    std::string name;
    // Decides how the bytes are taken apart: the first two bytes are unit ID and function on RTU,
    // but the transaction number (TID) on Modbus TCP.
    FrameLink link;
    // Changes the meaning even for equal bytes. 01 0F 00 00 00 08 01 05 3E 96 reads "FC15 escribir
    // relés" when sent and "solicitud FC15 escribir relés" when it comes back as an echo.
    FrameKind kind;
    // The frame as it is on the link: with the CRC on RTU, the MBAP header on Modbus TCP and the
    // line end on text. Rows with a part cut off or altered reach the decoder's other answers.
    Bytes bytes;
    // Hex pairs parted by spaces on the two Modbus links. On the text link it is the characters
    // themselves with control characters written as escapes, hence the doubled backslashes in the
    // literals.
    std::string shown;  // the bytes as the line shows them
    // Parts are joined by " · ". A wrong CRC does not hide the rest of an RTU frame: 54 0C in
    // place of 54 0D still reads as a confirmed write, followed by "CRC incorrecto".
    std::string meaning;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase. Without it a failing row would be printed as a dump of the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

// Turns each character into one byte and adds no terminating zero, so the frame ends where the
// text does. A literal with a \0 inside would be cut there on becoming the std::string.
Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Holds no state, so rows do not depend on each other or on their order.
class FrameDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FrameDecoding, ShowsTheBytesAndWhatTheySay) {
    const DecodeCase& c = GetParam();
    // The time is the moment of the call and is not compared here, since it differs from run to
    // run; the FrameLine test below covers it with fixed times.
    const FrameLine line =
        describe_frame({std::chrono::system_clock::now(), c.link, c.kind, c.bytes});
    // Both checks are EXPECT, so a row whose bytes are shown wrongly still reports what became of
    // the meaning.
    EXPECT_EQ(line.bytes, c.shown);
    EXPECT_EQ(line.meaning, c.meaning);
}

// One row per frame the program sends, per reply it accepts or refuses, and per kind of bytes
// that are no frame at all.
INSTANTIATE_TEST_SUITE_P(
    Rtu, FrameDecoding,
    ::testing::Values(
        DecodeCase{"write_relays", FrameLink::rtu, FrameKind::sent,
                   from_hex("01 0F 00 00 00 08 01 05 3E 96"), "01 0F 00 00 00 08 01 05 3E 96",
                   "ID 1 · FC15 escribir relés 0x05 [K1 K3] · CRC correcto"},
        DecodeCase{"write_all_off", FrameLink::rtu, FrameKind::sent,
                   from_hex("01 0F 00 00 00 08 01 00 FE 95"), "01 0F 00 00 00 08 01 00 FE 95",
                   "ID 1 · FC15 escribir relés 0x00 [-] · CRC correcto"},
        DecodeCase{"write_k8_id2", FrameLink::rtu, FrameKind::sent,
                   from_hex("02 0F 00 00 00 08 01 80 BF 20"), "02 0F 00 00 00 08 01 80 BF 20",
                   "ID 2 · FC15 escribir relés 0x80 [K8] · CRC correcto"},
        DecodeCase{"write_reply", FrameLink::rtu, FrameKind::reply,
                   from_hex("01 0F 00 00 00 08 54 0D"), "01 0F 00 00 00 08 54 0D",
                   "ID 1 · FC15 escritura de relés confirmada · CRC correcto"},
        DecodeCase{"write_reply_bad_crc", FrameLink::rtu, FrameKind::received,
                   from_hex("01 0F 00 00 00 08 54 0C"), "01 0F 00 00 00 08 54 0C",
                   "ID 1 · FC15 escritura de relés confirmada · CRC incorrecto"},
        DecodeCase{"write_reply_other_quantity", FrameLink::rtu, FrameKind::received,
                   from_hex("01 0F 00 00 00 10 54 07"), "01 0F 00 00 00 10 54 07",
                   "ID 1 · FC15 confirma bobinas 0, cantidad 16 · CRC correcto"},
        DecodeCase{"write_exception", FrameLink::rtu, FrameKind::reply, from_hex("01 8F 01 85 F0"),
                   "01 8F 01 85 F0",
                   "ID 1 · FC15 excepción 0x01 (función no admitida) · CRC correcto"},
        DecodeCase{"read_baud_code", FrameLink::rtu, FrameKind::sent,
                   from_hex("1F 03 00 08 00 01 06 76"), "1F 03 00 08 00 01 06 76",
                   "ID 31 · FC03 leer registro 8 (código de velocidad) · CRC correcto"},
        DecodeCase{"baud_code_reply", FrameLink::rtu, FrameKind::reply,
                   from_hex("01 03 02 00 04 B9 87"), "01 03 02 00 04 B9 87",
                   "ID 1 · FC03 valor 4 (código de 19200 bit/s) · CRC correcto"},
        DecodeCase{"baud_code_reply_bad_crc", FrameLink::rtu, FrameKind::received,
                   from_hex("01 03 02 00 04 B9 88"), "01 03 02 00 04 B9 88",
                   "ID 1 · FC03 valor 4 (código de 19200 bit/s) · CRC incorrecto"},
        DecodeCase{"code_without_rate", FrameLink::rtu, FrameKind::reply,
                   from_hex("01 03 02 00 09 78 42"), "01 03 02 00 09 78 42",
                   "ID 1 · FC03 valor 9 (ningún código de velocidad) · CRC correcto"},
        DecodeCase{"read_reply_four_bytes", FrameLink::rtu, FrameKind::reply,
                   from_hex("01 03 04 00 04 00 00 BB F2"), "01 03 04 00 04 00 00 BB F2",
                   "ID 1 · FC03 respuesta de 4 bytes de datos · CRC correcto"},
        DecodeCase{"read_exception", FrameLink::rtu, FrameKind::reply, from_hex("01 83 02 C0 F1"),
                   "01 83 02 C0 F1",
                   "ID 1 · FC03 excepción 0x02 (dirección no válida) · CRC correcto"},
        DecodeCase{"exception_without_name", FrameLink::rtu, FrameKind::reply,
                   from_hex("01 83 0B 00 F7"), "01 83 0B 00 F7",
                   "ID 1 · FC03 excepción 0x0B · CRC correcto"},
        DecodeCase{"broadcast_19200", FrameLink::rtu, FrameKind::sent,
                   from_hex("00 06 00 08 00 04 08 1A"), "00 06 00 08 00 04 08 1A",
                   "difusión · FC06 código de velocidad 4 (19200 bit/s) · CRC correcto"},
        DecodeCase{"broadcast_1200", FrameLink::rtu, FrameKind::sent,
                   from_hex("00 06 00 08 00 00 09 D9"), "00 06 00 08 00 00 09 D9",
                   "difusión · FC06 código de velocidad 0 (1200 bit/s) · CRC correcto"},
        // The adapter's echo: off the line, only the request's layout fits.
        DecodeCase{"echo_of_write", FrameLink::rtu, FrameKind::echo,
                   from_hex("01 0F 00 00 00 08 01 05 3E 96"), "01 0F 00 00 00 08 01 05 3E 96",
                   "ID 1 · solicitud FC15 escribir relés 0x05 [K1 K3] · CRC correcto"},
        DecodeCase{"echo_of_read", FrameLink::rtu, FrameKind::echo,
                   from_hex("01 03 00 08 00 01 05 C8"), "01 03 00 08 00 01 05 C8",
                   "ID 1 · solicitud FC03 leer registro 8 (código de velocidad) · CRC correcto"},
        DecodeCase{"echo_and_reply_in_one_read", FrameLink::rtu, FrameKind::received,
                   from_hex("01 0F 00 00 00 08 01 05 3E 96 01 0F 00 00 00 08 54 0D"),
                   "01 0F 00 00 00 08 01 05 3E 96 01 0F 00 00 00 08 54 0D",
                   "18 bytes, no son una trama sola"},
        DecodeCase{"stray_bytes", FrameLink::rtu, FrameKind::noise, from_hex("00 FF"), "00 FF",
                   "2 bytes: ninguna trama completa"},
        DecodeCase{"one_byte", FrameLink::rtu, FrameKind::noise, from_hex("55"), "55",
                   "1 byte: ninguna trama completa"},
        DecodeCase{"unknown_function_good_crc", FrameLink::rtu, FrameKind::other_id,
                   from_hex("03 04 02 00 01 01 30"), "03 04 02 00 01 01 30",
                   "ID 3 · función 0x04, 7 bytes · CRC correcto"}),
    test::NamedCase{});

// These frames carry no CRC; the header's length field counts the unit byte plus the PDU. In
// read_relays it is 6: the unit and the five bytes 01 00 00 00 08. In length_disagrees it says 9
// while 3 PDU bytes follow, where 4 would fit, so the meaning adds the mismatch; protocol 1 is
// named because Modbus uses 0. Mask bits count from the lowest: 0x81 has bits 0 and 7 set, giving
// K1 K8 or DI1 DI8. Registers are big-endian pairs, so 01 F6 is 502.
INSTANTIATE_TEST_SUITE_P(
    ModbusTcp, FrameDecoding,
    ::testing::Values(
        DecodeCase{"read_relays", FrameLink::modbus_tcp, FrameKind::sent,
                   from_hex("00 07 00 00 00 06 01 01 00 00 00 08"),
                   "00 07 00 00 00 06 01 01 00 00 00 08", "TID 7 · unidad 1 · FC01 leer relés"},
        DecodeCase{"relays_reply", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 07 00 00 00 04 01 01 01 05"), "00 07 00 00 00 04 01 01 01 05",
                   "TID 7 · unidad 1 · FC01 relés 0x05 [K1 K3]"},
        DecodeCase{"read_inputs", FrameLink::modbus_tcp, FrameKind::sent,
                   from_hex("FF FF 00 00 00 06 05 02 00 00 00 08"),
                   "FF FF 00 00 00 06 05 02 00 00 00 08",
                   "TID 65535 · unidad 5 · FC02 leer entradas 1 a 8 (DI)"},
        DecodeCase{"inputs_reply", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 01 00 00 00 04 01 02 01 81"), "00 01 00 00 00 04 01 02 01 81",
                   "TID 1 · unidad 1 · FC02 entradas 0x81 [DI1 DI8]"},
        DecodeCase{"read_registers", FrameLink::modbus_tcp, FrameKind::sent,
                   from_hex("00 02 00 00 00 06 01 03 00 01 00 03"),
                   "00 02 00 00 00 06 01 03 00 01 00 03",
                   "TID 2 · unidad 1 · FC03 leer registros 1 a 3"},
        DecodeCase{"registers_reply", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 02 00 00 00 09 01 03 06 00 01 01 F6 00 01"),
                   "00 02 00 00 00 09 01 03 06 00 01 01 F6 00 01",
                   "TID 2 · unidad 1 · FC03 registros 1 502 1"},
        DecodeCase{"write_relays", FrameLink::modbus_tcp, FrameKind::sent,
                   from_hex("00 03 00 00 00 08 01 0F 00 00 00 08 01 81"),
                   "00 03 00 00 00 08 01 0F 00 00 00 08 01 81",
                   "TID 3 · unidad 1 · FC15 escribir relés 0x81 [K1 K8]"},
        DecodeCase{"write_reply", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 03 00 00 00 06 01 0F 00 00 00 08"),
                   "00 03 00 00 00 06 01 0F 00 00 00 08",
                   "TID 3 · unidad 1 · FC15 escritura de relés confirmada"},
        DecodeCase{"write_reply_quantity_7", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 03 00 00 00 06 01 0F 00 00 00 07"),
                   "00 03 00 00 00 06 01 0F 00 00 00 07",
                   "TID 3 · unidad 1 · FC15 confirma bobinas 0 a 6"},
        DecodeCase{"exception", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 04 00 00 00 03 01 81 02"), "00 04 00 00 00 03 01 81 02",
                   "TID 4 · unidad 1 · FC01 excepción 0x02 (dirección no válida)"},
        DecodeCase{"exception_without_code", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 04 00 00 00 02 01 83"), "00 04 00 00 00 02 01 83",
                   "TID 4 · unidad 1 · FC03 excepción sin código"},
        DecodeCase{"cut_short", FrameLink::modbus_tcp, FrameKind::received, from_hex("00 05 00 00"),
                   "00 05 00 00", "4 bytes: encabezado MBAP incompleto"},
        DecodeCase{"header_alone", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 05 00 00 00 04 01"), "00 05 00 00 00 04 01",
                   "TID 5 · unidad 1 · longitud 4, sin PDU"},
        DecodeCase{"length_disagrees", FrameLink::modbus_tcp, FrameKind::received,
                   from_hex("00 05 00 01 00 09 01 01 01 05"), "00 05 00 01 00 09 01 01 01 05",
                   "TID 5 · unidad 1 · protocolo 1 · FC01 relés 0x05 [K1 K3] · longitud 9 para "
                   "3 bytes de PDU"}),
    test::NamedCase{});

// Masks arrive in decimal here: MASK=5 is 0x05, so K1 and K3, and INPUT_MASK=129 is 0x81, so DI1
// and DI8. A lone \n is enough as line end, as in faulty_driver; without one the meaning says so.
// OK followed directly by the line end does not count as the OK prefix. A real backslash is
// doubled, so it cannot be confused with an escape, and 0x7F and 0xC3 appear as hex because
// neither is printable ASCII. The text of a refusal is escaped in the meaning too.
INSTANTIATE_TEST_SUITE_P(
    Text, FrameDecoding,
    ::testing::Values(
        DecodeCase{"status", FrameLink::text, FrameKind::sent, text_bytes("STATUS\r\n"),
                   "STATUS\\r\\n", "orden STATUS"},
        DecodeCase{"status_reply", FrameLink::text, FrameKind::received,
                   text_bytes("OK MASK=5 IO=OK\r\n"), "OK MASK=5 IO=OK\\r\\n",
                   "respuesta OK · relés 0x05 [K1 K3] · IO correcto"},
        DecodeCase{"faulty_driver", FrameLink::text, FrameKind::received,
                   text_bytes("OK MASK=3 IO=ERROR\n"), "OK MASK=3 IO=ERROR\\n",
                   "respuesta OK · relés 0x03 [K1 K2] · IO con falla"},
        DecodeCase{"input_card", FrameLink::text, FrameKind::received,
                   text_bytes("OK INPUT_MASK=129 IO=OK\r\n"), "OK INPUT_MASK=129 IO=OK\\r\\n",
                   "respuesta OK · entradas 0x81 [DI1 DI8] · IO correcto"},
        DecodeCase{"control_characters", FrameLink::text, FrameKind::received,
                   Bytes{'O', 'K', ' ', 'A', '\t', 'B', 0x1B, '\\', 0x7F, 0xC3, '\r', '\r', '\n'},
                   "OK A\\tB\\x1B\\\\\\x7F\\xC3\\r\\r\\n", "respuesta OK"},
        DecodeCase{"refusal", FrameLink::text, FrameKind::received, text_bytes("ERR BUSY\x07\r\n"),
                   "ERR BUSY\\x07\\r\\n", "rechazo de la tarjeta: BUSY\\x07"},
        DecodeCase{"no_prefix", FrameLink::text, FrameKind::received, text_bytes("OK\r\n"),
                   "OK\\r\\n", "respuesta sin prefijo OK"},
        DecodeCase{"no_line_end", FrameLink::text, FrameKind::received, text_bytes("OK MAS"),
                   "OK MAS", "respuesta OK · sin fin de línea"}),
    test::NamedCase{});

TEST(FrameLine, PutsTimeLinkKindBytesAndMeaningOnOneLine) {
    // Filled by hand in the order time, link, kind, bytes, meaning. describe_frame has no part
    // here, so a failure points at text() itself.
    const FrameLine line{"10:42:07.318", "RTU", "eco", "01 0F", "ID 1 · algo"};
    // Only the time stands in brackets, and " | " sets off the meaning, which may contain " · "
    // itself.
    EXPECT_EQ(line.text(), "[10:42:07.318] RTU eco 01 0F | ID 1 · algo");
}

// The local time of day as Qt tells it, to the millisecond, across second, day and year ends.
TEST(FrameLine, ShowsTheFramesLocalTimeOfDayToTheMillisecond) {
    // Neighbouring values step over a boundary by one millisecond: 1'700'000'000'999 to
    // 1'700'000'001'000 goes from 22:13:20.999 to 22:13:21.000 UTC, and 1'704'067'199'999 to
    // 1'704'067'200'000 from the last millisecond of a year to the first of the next, also in UTC.
    for (const std::int64_t ms : {1'700'000'000'123LL, 1'700'000'000'999LL, 1'700'000'001'000LL,
                                  1'704'067'199'999LL, 1'704'067'200'000LL, 86'399'999LL}) {
        // Counts from the Unix epoch, as Qt's function below does, so both sides name the same
        // instant.
        const auto time = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
        const FrameLine line =
            describe_frame({time, FrameLink::text, FrameKind::sent, text_bytes("X\r\n")});
        // Qt works out the expected text in the machine's own time zone, so the test is not tied
        // to one zone. HH is the 24-hour clock and zzz keeps three digits, so a whole second ends
        // in .000.
        EXPECT_EQ(line.time, QDateTime::fromMSecsSinceEpoch(ms)
                                 .toString(QStringLiteral("HH:mm:ss.zzz"))
                                 .toStdString())
            << ms;
        // The words for link and kind are checked here because DecodeCase has no field for them.
        EXPECT_EQ(line.link, "Texto");
        EXPECT_EQ(line.kind, "TX");
    }
}

}  // namespace
}  // namespace velquor
