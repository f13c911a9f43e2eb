// What the Ethernet tabs accept as typed settings, and the exact dialog of every refusal.
#include "procedures/tcp_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace velquor {

// Printers, so a failed comparison shows the record instead of its bytes.
void PrintTo(const TcpConnectionSettings& s, std::ostream* out) {
    *out << "{" << s.host << ", " << s.port << ", unit " << s.unit_id << ", " << s.timeout_s.count()
         << " s, " << s.protocol << ", " << s.network << "}";
}
// googletest finds PrintTo by argument-dependent lookup, which does not enter an unnamed
// namespace, so these overloads have to stay above the one that opens below. Moved inside it, they
// would no longer be found for the settings types.
void PrintTo(const TcpSequenceSettings& s, std::ostream* out) {
    // Reuses the connection's printer, so a field added there also shows up in a failed sequence
    // comparison.
    PrintTo(s.connection, out);
    *out << " pause " << s.pause_s.count() << " repeat " << s.repeat << " off "
         << s.turn_off_on_stop;
}
void PrintTo(const InputConnectionSettings& s, std::ostream* out) {
    *out << "{" << s.host << ", " << s.port << ", " << s.timeout_s.count() << " s}";
}
void PrintTo(const InputReadSettings& s, std::ostream* out) {
    // The unit ID and the protocol are printed here because they belong to the read and not to the
    // connection it holds.
    PrintTo(s.connection, out);
    *out << " unit " << s.unit_id << " " << s.protocol;
}
void PrintTo(const ValidationFailure& f, std::ostream* out) {
    *out << "[" << f.title << "] " << f.text;
}

namespace {

// 2^64 + 502 and 2^32 + 502: a parser that wraps at 64 or 32 bits would read both as 502.
constexpr char kWrapsTo502[] = "18446744073709552118";
// Still fits in 64 bits, so it catches a different slip from the one above: a parser that reads 64
// bits correctly and narrows to int before the range check. 4294967798 - 4294967296 = 502.
constexpr char kWrapsTo502In32Bits[] = "4294967798";
// Past the 64-bit range, with no small remainder in mind. The cases put a minus sign before it for
// the negative end, and expect a number out of range here, not text that is no number.
constexpr char kHuge[] = "999999999999999999999999999999999999999999";

// Either the settings a case must produce or the exact dialog it must be refused with. The
// alternative held says which, so a case needs no separate flag.
template <class T>
using Expected = std::variant<T, ValidationFailure>;

// Compares a validation result with the alternative its case holds. A failed ASSERT leaves only
// this helper, not the calling test, which is enough to keep the comparison after it from reading
// a value or a failure that is not there.
template <class T>
void expect_result(const Validated<T>& actual, const Expected<T>& expected) {
    if (const auto* failure = std::get_if<ValidationFailure>(&expected)) {
        // The streamed message is evaluated only when the assertion fails, that is when a value
        // exists, so calling value() here is valid. The refusal message in the other branch relies
        // on the same rule for failure().
        ASSERT_FALSE(actual.ok()) << "accepted as " << ::testing::PrintToString(actual.value());
        EXPECT_EQ(actual.failure(), *failure);
    } else {
        ASSERT_TRUE(actual.ok()) << "refused: " << ::testing::PrintToString(actual.failure());
        EXPECT_EQ(actual.value(), std::get<T>(expected));
    }
}

// ---- The outputs tab's destination

struct ConnectionCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and made of
    // letters and digits.
    std::string name;
    TcpConnectionInput input;
    // Takes a settings record or one of the failures below directly, as both convert to the
    // variant.
    Expected<TcpConnectionSettings> expected;
};

const ValidationFailure kBadHost{
    "Direccion TCP", "Escriba la IP o nombre del equipo, sin http://, espacios ni rutas."};
// One dialog for three fields: the port, the unit ID and the timeout share it when the typed text
// is no whole number, so the dialog alone does not tell which field was at fault.
const ValidationFailure kNotWhole{"Parametros TCP", "Puerto, Unit ID y timeout deben ser enteros."};
const ValidationFailure kBadPort{"Puerto TCP", "El puerto debe estar entre 1 y 65535."};
const ValidationFailure kBadUnit{"Unit ID", "El Unit ID debe estar entre 1 y 247."};
const ValidationFailure kBadTimeout{"Timeout", "El timeout debe estar entre 100 y 10000 ms."};
const ValidationFailure kBadProtocol{"Red", "Seleccione un protocolo Ethernet valido."};

// Starts from values that pass, so a case spells out only the fields up to the one it tests. The
// numbers are strings because the validator receives them as typed.
TcpConnectionInput modbus(std::string host, std::string port = "502", std::string unit = "1",
                          std::string timeout = "1500") {
    return {std::move(host), std::move(port), std::move(unit), std::move(timeout), MODBUS_TCP};
}

// Same shape for the text protocol. The unit is still passed on, which lets a case prove that it
// is not read.
TcpConnectionInput text(std::string host, std::string port = "5000", std::string unit = "1",
                        std::string timeout = "1500") {
    return {std::move(host), std::move(port), std::move(unit), std::move(timeout), TEXT_TCP};
}

// What an accepted input must become. The timeout changes unit on the way: typed "1500" is
// milliseconds and the record holds 1.5 seconds.
TcpConnectionSettings settings(std::string host, int port, int unit, double timeout_s,
                               std::string protocol = MODBUS_TCP) {
    return {std::move(host), port, unit, Seconds{timeout_s}, std::move(protocol), "Ethernet"};
}

class TcpConnectionValidation : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(TcpConnectionValidation, AcceptsOrShowsTheDialog) {
    expect_result(tcp_connection_settings(GetParam().input), GetParam().expected);
}

// The order of checks is part of what is tested. Port "0" with timeout "ms" gives the whole-number
// dialog, so parsing comes before ranges; port "0" with unit "0" gives the port dialog. A number
// of any length stays a number: 18446744073709551617 is 2^64 + 1 and must fail the unit's range,
// not pass as 1. The unit is read only when the protocol is exactly MODBUS_TCP: unit "x" under
// "Modbus RTU" and unit "0" under "modbus tcp" both end in the protocol dialog, and the text
// protocol yields unit 1 whatever was typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TcpConnectionValidation,
    ::testing::Values(
        ConnectionCase{"Defaults", modbus("127.0.0.1"), settings("127.0.0.1", 502, 1, 1.5)},
        ConnectionCase{"HostTrimmedThenNegativeUnit",
                       modbus(" \t127.0.0.1 \x1F", " +502 ", "-0247", " 100 "), kBadUnit},
        ConnectionCase{"NumbersWithBlanksAndSign", modbus("card.local", " +502 ", "247", "100 "),
                       settings("card.local", 502, 247, 0.1)},
        ConnectionCase{"UpperBounds", modbus("h", "65535", "247", "10000"),
                       settings("h", 65535, 247, 10.0)},
        ConnectionCase{"TextProtocolNeverReadsTheUnit", text("h", "5000", "not a number"),
                       settings("h", 5000, 1, 1.5, TEXT_TCP)},
        ConnectionCase{"EmptyHost", modbus(""), kBadHost},
        ConnectionCase{"HostOfBlanksAndSeparators", modbus(" \t\x1C "), kBadHost},
        ConnectionCase{"HostWithInnerBlank", modbus("127.0.0.1 x"), kBadHost},
        ConnectionCase{"HostWithNonBreakingSpace",
                       modbus("a\xC2\xA0"
                              "b"),
                       kBadHost},
        ConnectionCase{"HostWithScheme", modbus("http://127.0.0.1"), kBadHost},
        ConnectionCase{"HostWithQuery", modbus("h?x"), kBadHost},
        ConnectionCase{"HostWithFragment", modbus("h#x"), kBadHost},
        ConnectionCase{"PortNotANumber", modbus("h", "abc"), kNotWhole},
        ConnectionCase{"PortFraction", modbus("h", "502.0"), kNotWhole},
        ConnectionCase{"UnitNotANumber", modbus("h", "502", "x"), kNotWhole},
        ConnectionCase{"EmptyTimeout", modbus("h", "502", "1", ""), kNotWhole},
        ConnectionCase{"NotANumberBeforeAnyRange", modbus("h", "0", "1", "ms"), kNotWhole},
        ConnectionCase{"PortZero", modbus("h", "0"), kBadPort},
        ConnectionCase{"PortAboveRange", modbus("h", "65536"), kBadPort},
        ConnectionCase{"PortThatWouldWrapTo502", modbus("h", kWrapsTo502), kBadPort},
        ConnectionCase{"PortThatWouldWrapTo502In32Bits", modbus("h", kWrapsTo502In32Bits),
                       kBadPort},
        ConnectionCase{"HugeNegativePort", modbus("h", std::string("-") + kHuge), kBadPort},
        ConnectionCase{"PortBeforeUnit", modbus("h", "0", "0"), kBadPort},
        ConnectionCase{"UnitZero", modbus("h", "502", "0"), kBadUnit},
        ConnectionCase{"UnitAboveRange", modbus("h", "502", "248"), kBadUnit},
        ConnectionCase{"UnitThatWouldWrapTo1", modbus("h", "502", "18446744073709551617"),
                       kBadUnit},
        ConnectionCase{"TimeoutBelowRange", modbus("h", "502", "1", "99"), kBadTimeout},
        ConnectionCase{"TimeoutAboveRange", modbus("h", "502", "1", "10001"), kBadTimeout},
        ConnectionCase{"HugeTimeout", modbus("h", "502", "1", kHuge), kBadTimeout},
        ConnectionCase{"UnknownProtocolSkipsTheUnit",
                       TcpConnectionInput{"h", "502", "x", "1500", "Modbus RTU"}, kBadProtocol},
        ConnectionCase{"UnitBeforeProtocol",
                       TcpConnectionInput{"h", "502", "0", "1500", "modbus tcp"}, kBadProtocol}),
    [](const auto& info) { return info.param.name; });

// ---- The walk's pause

struct SequenceCase {
    std::string name;
    // In brace order: the connection, the pause as typed, then the repeat and turn-off-on-stop
    // flags, which pass through unchanged.
    TcpSequenceInput input;
    Expected<TcpSequenceSettings> expected;
};

// Shares its title with the range dialog, so only the text tells the two apart.
const ValidationFailure kPauseNotWhole{"Pausa", "La pausa debe ser un numero entero."};
const ValidationFailure kPauseRange{"Pausa", "La pausa debe estar entre 0 y 60000 ms."};

class TcpSequenceValidation : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(TcpSequenceValidation, AcceptsOrShowsTheDialog) {
    expect_result(tcp_sequence_settings(GetParam().input), GetParam().expected);
}

// The connection is judged first: port "0" with pause "abc" shows the port dialog. The pause is
// typed in milliseconds and kept in seconds, so " 60000 " becomes 60.0, and both ends of the range
// are accepted. "0,5" is no whole number, while "-1" is one and fails the range instead.
// 18446744073709551616 is 2^64, which would wrap to a valid pause of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TcpSequenceValidation,
    ::testing::Values(
        SequenceCase{"PauseZero",
                     {modbus("h"), "0", false, true},
                     TcpSequenceSettings{settings("h", 502, 1, 1.5), Seconds{0.0}, false, true}},
        SequenceCase{
            "PauseUpperBound",
            {text("h"), " 60000 ", true, false},
            TcpSequenceSettings{settings("h", 5000, 1, 1.5, TEXT_TCP), Seconds{60.0}, true, false}},
        SequenceCase{"ConnectionFirst", {modbus("h", "0"), "abc", true, true}, kBadPort},
        SequenceCase{"PauseNotANumber", {modbus("h"), "0,5", true, true}, kPauseNotWhole},
        SequenceCase{"PauseNegative", {modbus("h"), "-1", true, true}, kPauseRange},
        SequenceCase{"PauseAboveRange", {modbus("h"), "60001", true, true}, kPauseRange},
        SequenceCase{"PauseThatWouldWrapToZero",
                     {modbus("h"), "18446744073709551616", true, true},
                     kPauseRange}),
    [](const auto& info) { return info.param.name; });

// ---- The inputs tab

struct InputCase {
    std::string name;
    InputReadInput input;
    Expected<InputReadSettings> expected;
};

// One dialog for both a blank host and a port out of range, where the outputs tab has one for
// each.
const ValidationFailure kCheckAddress{INPUT_DIALOG_TITLE, "Revisa la dirección IP y el puerto"};
const ValidationFailure kInputUnitRange{INPUT_DIALOG_TITLE, "El Unit ID debe estar entre 1 y 247"};
// This tab names the field that is not a number, so the three texts from here on also pin which
// field was refused.
const ValidationFailure kPortNotNumber{INPUT_DIALOG_TITLE, "El puerto debe ser un número entero."};
const ValidationFailure kTimeoutNotNumber{INPUT_DIALOG_TITLE,
                                          "El timeout debe ser un número entero."};
const ValidationFailure kUnitNotNumber{INPUT_DIALOG_TITLE, "El Unit ID debe ser un número entero."};

// The timeout comes before the unit here, the reverse of modbus() and text() above. Both are
// strings, so a swapped pair compiles and tests something else.
InputReadInput input_read(std::string host, std::string port, std::string timeout,
                          std::string unit = "1", std::string protocol = MODBUS_TCP) {
    return {{std::move(host), std::move(port), std::move(timeout)},
            std::move(unit),
            std::move(protocol)};
}

// The unit is 64 bits wide because the text protocol passes on what was typed without a range, up
// to INT64_MAX for a huge number.
InputReadSettings read_settings(std::string host, int port, double timeout_s, std::int64_t unit = 1,
                                std::string protocol = MODBUS_TCP) {
    return {{std::move(host), port, Seconds{timeout_s}}, unit, std::move(protocol)};
}

class InputReadValidation : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputReadValidation, AcceptsOrShowsTheDialog) {
    const auto& c = GetParam();
    expect_result(input_read_settings(c.input), c.expected);
    // The text commands take the same destination without the unit ID and its rules.
    const auto connection = input_connection_settings(c.input.connection);
    // Checked only for accepted reads. A refused one says nothing about the connection alone: unit
    // "0" with Modbus is refused for its unit, while the same host, port and timeout are fine.
    if (const auto* read = std::get_if<InputReadSettings>(&c.expected)) {
        // The template argument is written out because the expected value is a plain record;
        // deduction would not convert it to the variant.
        expect_result<InputConnectionSettings>(connection, read->connection);
    }
}

// The rules differ from the outputs tab. A timeout below 100 ms is raised to 100 instead of
// refused, so "50", "0" and "-20" all give 0.1 s, and "20000" is accepted as 20 s. A blank inside
// the host passes. Numbers are parsed before anything else is judged: an empty host with port
// "abc" shows the port dialog, and an empty host with unit "0" shows the address dialog. With the
// text protocol the unit may have any value but must still be a number, so "x" is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputReadValidation,
    ::testing::Values(
        InputCase{"Defaults", input_read(" 127.0.0.1 ", "502", "1500"),
                  read_settings("127.0.0.1", 502, 1.5)},
        InputCase{"TimeoutFloorFrom50", input_read("h", "502", "50"), read_settings("h", 502, 0.1)},
        InputCase{"TimeoutFloorFromZero", input_read("h", "502", "0"),
                  read_settings("h", 502, 0.1)},
        InputCase{"TimeoutFloorFromNegative", input_read("h", "502", "-20"),
                  read_settings("h", 502, 0.1)},
        InputCase{"TimeoutWithoutUpperBound", input_read("h", "502", "20000"),
                  read_settings("h", 502, 20.0)},
        InputCase{"HugeNegativeTimeoutIsTheFloor", input_read("h", "502", std::string("-") + kHuge),
                  read_settings("h", 502, 0.1)},
        InputCase{"HostWithInnerBlankIsAccepted", input_read("a b", "5000", "1500", "1", TEXT_TCP),
                  read_settings("a b", 5000, 1.5, 1, TEXT_TCP)},
        InputCase{"TextProtocolTakesAnyUnit", input_read("h", "5000", "1500", "0", TEXT_TCP),
                  read_settings("h", 5000, 1.5, 0, TEXT_TCP)},
        InputCase{"TextProtocolHugeUnit", input_read("h", "5000", "1500", kHuge, TEXT_TCP),
                  read_settings("h", 5000, 1.5, INT64_MAX, TEXT_TCP)},
        InputCase{"HostOfBlanks", input_read("   ", "502", "1500"), kCheckAddress},
        InputCase{"PortZero", input_read("h", "0", "1500"), kCheckAddress},
        InputCase{"PortThatWouldWrapTo502", input_read("h", kWrapsTo502, "1500"), kCheckAddress},
        InputCase{"PortNotANumber", input_read("h", "abc", "1500"), kPortNotNumber},
        InputCase{"NotANumberBeforeEmptyHost", input_read("", "abc", "1500"), kPortNotNumber},
        InputCase{"TimeoutNotANumber", input_read("h", "502", "1.5"), kTimeoutNotNumber},
        InputCase{"UnitZeroWithModbus", input_read("h", "502", "1500", "0"), kInputUnitRange},
        InputCase{"UnitThatWouldWrapTo1", input_read("h", "502", "1500", "18446744073709551617"),
                  kInputUnitRange},
        InputCase{"AddressBeforeUnitRange", input_read("", "502", "1500", "0"), kCheckAddress},
        InputCase{"UnitNotANumberWithText", input_read("h", "5000", "1500", "x", TEXT_TCP),
                  kUnitNotNumber}),
    [](const auto& info) { return info.param.name; });

TEST(InputConnectionValidation, HugeTimeoutStaysHuge) {
    // In this test the local name hides the settings() helper above. The braces hold host, port
    // and timeout; no unit or protocol is involved.
    const auto settings = input_connection_settings({"127.0.0.1", "5000", kHuge});
    ASSERT_TRUE(settings.ok());
    // INT64_MAX milliseconds: hundreds of thousands of years, never a short or negative wait.
    EXPECT_GE(settings->timeout_s.count(), 9.2e15);
}

// ---- Free commands

struct RawCase {
    std::string name;
    // The same text goes to both tabs, so each row shows where their rules part.
    std::string typed;
    std::optional<std::string> outputs_tab;  // what the outputs tab sends, or refused
    std::optional<std::string> inputs_tab;   // what the inputs tab sends, or refused
};

class RawCommandValidation : public ::testing::TestWithParam<RawCase> {};

// Runs both validators on one typed text. The ASSERTs come before each dereference, and a failure
// on the outputs side ends the test before the inputs side is looked at.
TEST_P(RawCommandValidation, SendsOrShowsTheDialog) {
    const auto& c = GetParam();
    const auto outputs = tcp_raw_command(c.typed);
    if (c.outputs_tab) {
        ASSERT_TRUE(outputs.ok()) << outputs.failure().text;
        EXPECT_EQ(*outputs, *c.outputs_tab);
    } else {
        ASSERT_FALSE(outputs.ok());
        EXPECT_EQ(outputs.failure(),
                  (ValidationFailure{
                      "Comando TCP",
                      "Use una sola orden ASCII de 1 a 63 caracteres, sin saltos de linea."}));
    }
    // The inputs tab has its own title and wording for the same refusal, so the two dialogs are
    // compared separately.
    const auto inputs = input_raw_command(c.typed);
    if (c.inputs_tab) {
        ASSERT_TRUE(inputs.ok()) << inputs.failure().text;
        EXPECT_EQ(*inputs, *c.inputs_tab);
    } else {
        ASSERT_FALSE(inputs.ok());
        EXPECT_EQ(inputs.failure(),
                  (ValidationFailure{
                      "Comando TCP de texto",
                      "Usa una sola orden ASCII de 1 a 63 caracteres, sin saltos de línea."}));
    }
}

// The inputs tab trims before it counts and the outputs tab does not trim. A blank followed by 63
// letters is 64 characters for the outputs tab, which refuses it, and 63 for the inputs tab, which
// sends it. The same step turns "PING\n" into a valid "PING" on one side only, and three blanks
// into an empty command that is refused. A line feed inside the text, the delete character 0x7F
// and bytes above ASCII are refused by both.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawCommandValidation,
    ::testing::Values(RawCase{"Plain", "PING", "PING", "PING"},
                      RawCase{"OnlyTheInputsTabTrims", " PING ", " PING ", "PING"},
                      RawCase{"Blanks", "   ", "   ", std::nullopt},
                      RawCase{"Empty", "", std::nullopt, std::nullopt},
                      RawCase{"SixtyThree", std::string(63, 'A'), std::string(63, 'A'),
                              std::string(63, 'A')},
                      RawCase{"SixtyFour", std::string(64, 'A'), std::nullopt, std::nullopt},
                      RawCase{"SixtyFourWithBlanksTrimmed", " " + std::string(63, 'A'),
                              std::nullopt, std::string(63, 'A')},
                      RawCase{"Delete", "PING\x7F", std::nullopt, std::nullopt},
                      RawCase{"LineFeedInside", "PING\nMASK 255", std::nullopt, std::nullopt},
                      RawCase{"TrailingLineFeed", "PING\n", std::nullopt, "PING"},
                      RawCase{"NonAscii", "GET \xC3\xA9", std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velquor
