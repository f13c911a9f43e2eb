// The RTU field rules: every refusal with its dialog title and text, and the values accepted.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "procedures/log_texts.h"
#include "procedures/rtu_validation.h"

namespace velquor::testing {
namespace {

// Tables of texts are put through the RTU field rules, and each outcome is compared with an
// accepted value or with an exact dialog title and text. Rules with extra arguments or another
// result type are wrapped into one function shape, so a single parameterized test can judge them.
// Separate tests cover the port name and the card lists, whose results are not a single int. The
// last test checks the sentences built from settings and events for the log and the baud change
// question.
struct FieldCase {
    std::string name;
    std::function<Validated<int>(const std::string&)> rule;
    std::string text;
    int value;                       // when accepted
    ValidationFailure failure = {};  // when refused (empty title: accepted)
};

// GoogleTest prints a parameter through this operator in its messages; without it a case would
// appear as a dump of raw bytes.
std::ostream& operator<<(std::ostream& out, const FieldCase& c) {
    return out << c.name;
}

Validated<int> baud(const std::string& text) {
    return check_baud_rate(text, BAUD_RATE_TITLE);
}
Validated<int> target_baud(const std::string& text) {
    return check_baud_rate(text, TARGET_BAUD_RATE_TITLE);
}
// The row is passed as the user counts it: 3 comes back as "tarjeta 3" in kIdNotNumber and
// kIdRange, so the three must change together.
Validated<int> id_of_row_3(const std::string& text) {
    return check_card_id(text, 3);
}
// The pause rule yields a duration, so an accepted one is reduced to its count to fit the table's
// int; with 60000 as the upper limit the cast loses nothing. A refusal is passed on unchanged.
Validated<int> pause(const std::string& text) {
    const auto pause = check_pause_ms(text);
    if (!pause) {
        return pause.failure();
    }
    return static_cast<int>(pause->count());
}

const ValidationFailure kBaudNotNumber{"Baud RS485", "Seleccione un baud rate valido."};
const ValidationFailure kBaudUnsupported{"Baud RS485", "El baud rate seleccionado no es valido."};
const ValidationFailure kIdNotNumber{"ID Modbus", "El ID de la tarjeta 3 no es valido."};
const ValidationFailure kIdRange{"ID Modbus", "El ID de la tarjeta 3 debe estar entre 1 y 31."};
const ValidationFailure kPauseNotNumber{"Pausa", "La pausa debe ser un numero entero."};
const ValidationFailure kPauseRange{"Pausa", "La pausa debe estar entre 0 y 60000 ms."};

class FieldRule : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldRule, JudgesTheTextByItsTrueValue) {
    const auto& c = GetParam();
    const auto result = c.rule(c.text);
    // A case without a title expects acceptance, so a refusal case must name its failure;
    // otherwise its placeholder value 0 would be expected as the result.
    if (c.failure.title.empty()) {
        ASSERT_TRUE(result.ok()) << result.failure().text;
        EXPECT_EQ(*result, c.value);
    } else {
        ASSERT_FALSE(result.ok()) << *result;
        EXPECT_EQ(result.failure(), c.failure);
    }
}

// Numbers too large for int must get the range or unsupported text, not the one for text that is
// no number: 4294967297 is 2^32 + 1 and would pass as ID 1 if cut to 32 bits. Each name becomes
// part of a test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rtu, FieldRule,
    ::testing::Values(
        FieldCase{"baud_9600", baud, "9600", 9600},
        FieldCase{"baud_blanks_and_sign", baud, " +115200 ", 115200},
        FieldCase{"baud_empty", baud, "", 0, kBaudNotNumber},
        FieldCase{"baud_fraction", baud, "9600.5", 0, kBaudNotNumber},
        FieldCase{"baud_14400", baud, "14400", 0, kBaudUnsupported},
        // 2^32 + 9600 would wrap onto 9600 if it were narrowed first.
        FieldCase{"baud_wraps_onto_9600", baud, "4294976896", 0, kBaudUnsupported},
        FieldCase{"baud_forty_digits", baud, std::string(40, '9'), 0, kBaudUnsupported},
        FieldCase{"target_baud_title",
                  target_baud,
                  "x",
                  0,
                  {"Nuevo baud", "Seleccione un baud rate valido."}},
        FieldCase{"id_1", id_of_row_3, "1", 1}, FieldCase{"id_31", id_of_row_3, "31", 31},
        FieldCase{"id_0", id_of_row_3, "0", 0, kIdRange},
        FieldCase{"id_32", id_of_row_3, "32", 0, kIdRange},
        FieldCase{"id_negative", id_of_row_3, "-1", 0, kIdRange},
        FieldCase{"id_wraps_onto_1", id_of_row_3, "4294967297", 0, kIdRange},
        FieldCase{"id_empty", id_of_row_3, "", 0, kIdNotNumber},
        FieldCase{"id_letters", id_of_row_3, "1a", 0, kIdNotNumber},
        FieldCase{"pause_0", pause, "0", 0}, FieldCase{"pause_60000", pause, "60000", 60000},
        FieldCase{"pause_60001", pause, "60001", 0, kPauseRange},
        FieldCase{"pause_negative", pause, "-1", 0, kPauseRange},
        FieldCase{"pause_thirty_digits", pause, "1" + std::string(29, '0'), 0, kPauseRange},
        FieldCase{"pause_text", pause, "medio", 0, kPauseNotNumber}),
    [](const auto& info) { return info.param.name; });

TEST(PortNameRule, TrimsBlanksAndRefusesAnEmptyName) {
    EXPECT_EQ(*check_port_name("  /dev/ttyUSB0 "), "/dev/ttyUSB0");
    const auto empty = check_port_name(" \t");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.failure(),
              (ValidationFailure{"Puerto", "Seleccione el puerto COM del adaptador RS485."}));
}

TEST(CardListRule, ChecksEachRowInOrderAndRefusesDuplicatesAndAnEmptyList) {
    // Row indexes count from 0 and may have gaps: the second pair keeps its index 2, and its text
    // " 7 " becomes ID 7.
    const auto cards = check_sequence_cards({{0, "3"}, {2, " 7 "}});
    ASSERT_TRUE(cards.ok());
    EXPECT_EQ(*cards, (std::vector<CardConfig>{{0, 3}, {2, 7}}));

    // The first failing row wins, whatever follows it.
    const auto bad_row = check_sequence_cards({{0, "3"}, {1, "40"}, {2, "x"}});
    ASSERT_FALSE(bad_row.ok());
    // Index 1 is shown as card 2, because the message counts from 1. The "x" in the next row would
    // give a different text, so this also proves which row was reported.
    EXPECT_EQ(bad_row.failure().text, "El ID de la tarjeta 2 debe estar entre 1 y 31.");

    // Duplicates are found by number, not by text: "05" reads as 5 and clashes with the first row.
    const auto twice = check_baud_change_cards({{0, "5"}, {1, "05"}});
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.failure(),
              (ValidationFailure{"ID duplicado",
                                 "El ID 5 esta repetido entre las tarjetas habilitadas."}));

    EXPECT_EQ(check_sequence_cards({}).failure(),
              (ValidationFailure{"Secuencia", "Habilite al menos una tarjeta en la columna Sec."}));
    EXPECT_EQ(
        check_baud_change_cards({}).failure(),
        (ValidationFailure{"Cambiar baud",
                           "Habilite al menos una tarjeta en la columna Sec. para verificarla."}));
}

TEST(LogTexts, StartEntriesAndTheBaudQuestionReadAsTheWindowWritesThem) {
    using namespace std::chrono_literals;
    const SequenceSettings walk{"COM3", 19200, 250ms, true, true, {{0, 1}, {1, 12}}};
    EXPECT_EQ(sequence_started_entry(walk),
              "Secuencia iniciada en COM3; IDs: 1, 12; RS485 19200 8E1; pausa 250 ms.");
    const TcpSequenceSettings tcp_walk{
        {"10.0.0.7", 5000, 1, 1500ms, TEXT_TCP, NETWORK_ETHERNET}, 0ms, true, true};
    EXPECT_EQ(tcp_sequence_started_entry(tcp_walk),
              "Secuencia iniciada en 10.0.0.7:5000; TCP de texto / Ethernet; pausa 0 ms.");
    EXPECT_EQ(baud_change_requested_entry(9600, 19200, {{0, 1}, {1, 2}}),
              "Cambio de baud solicitado: 9600 \u2192 19200; IDs de verificacion: 1, 2.");
    EXPECT_EQ(baud_change_question(9600, 19200, {{0, 1}}),
              "Se cambiara todo el bus RS485 de 9600 a 19200 baudios.\n\n"
              "La orden Modbus es broadcast: todas las relevadoras conectadas cambiaran, aunque "
              "no esten marcadas en la tabla.\n\nSe verificaran estos IDs: 1.\n\n\u00BFContinuar?");
    // The first field is the row counted from 0, so 1 reads as card 2; the last, 5, is written as
    // two hex digits.
    EXPECT_EQ(log_entry(ev::ManualSuccess{1, 4, 5}), "Control manual tarjeta 2, ID 4: 0x05.");
    // A manual failure names the card's row and ID, unless it is not the bus's failure.
    EXPECT_EQ(log_entry(ev::ManualError{2, 9, "Excepcion Modbus 0x02"}),
              "Tarjeta 3, ID 9: Excepcion Modbus 0x02");
    EXPECT_EQ(log_entry(ev::ManualError{2, 9, "Error inesperado: fallo", false}),
              "Error inesperado: fallo");
    EXPECT_EQ(log_entry(ev::TcpRawReply{"PING", "OK PONG"}), "> PING\n< OK PONG");
    // A status yields nullopt, which means no log line at all, not an empty one.
    EXPECT_EQ(log_entry(ev::Status{"Abriendo"}), std::nullopt);
}

}  // namespace
}  // namespace velquor::testing
