// The command line's shape: the help of every level (from the built program), where --json may
// stand, the usage errors, and the JSON form of events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>

#include <sstream>

#include "cli/cli_rules.h"
#include "cli/command_line.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli_process.h"

namespace velquor::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct HelpCase {
    std::string group;
    std::string command;
};

// gtest calls this to show the parameter when a case fails; without it the struct would be printed
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const HelpCase& c) {
    return out << c.group << " " << c.command;
}

// The parameter names one order, and the tests look that order up in the program's own table, so
// the expected options come from the parser's data and not from a second list.
class CommandHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CommandHelp, IsManStyleSpanishAndShowsEveryOptionAndAnExampleOfTheOrder) {
    const auto& c = GetParam();
    // Points into the table that cli::command_specs() hands out. The same address is compared with
    // the parser's result at the end, so the table has to stay in place between calls.
    const cli::CommandSpec* order = nullptr;
    for (const auto& s : cli::command_specs()) {
        if (s.group == c.group && s.name == c.command) {
            order = &s;
        }
    }
    // A case with a misspelt group or order stops here, before order is dereferenced below.
    ASSERT_NE(order, nullptr);
    // --help counts wherever it stands, also after options with bad values.
    const auto r = run_cli({c.group, c.command, "--json", "--mask", "999", "--help"});
    // The exit is 0 although 999 is above the mask's limit of 255 and the line lacks options such
    // as the --port that rtu set needs: asking for help wins over both complaints.
    ASSERT_EQ(r.exit_code, 0) << r;
    const std::string prefix = "velquor-cli " + c.group + " " + c.command;
    EXPECT_THAT(r.out, StartsWith("NOMBRE\n    " + prefix + " - "));
    for (const char* section : {"\nSINOPSIS\n", "\nDESCRIPCION\n", "\nOPCIONES\n", "\nSALIDA\n",
                                "\nCODIGOS DE SALIDA\n", "\nEJEMPLO\n"}) {
        EXPECT_THAT(r.out, HasSubstr(section));
    }
    for (const auto& option : order->options) {
        // The line break and the four blanks tie the match to the start of an option's entry, so a
        // mention of the option inside running text does not count.
        EXPECT_THAT(r.out, HasSubstr("\n    --" + option.name)) << option.name;
    }
    EXPECT_THAT(r.out, HasSubstr("\n    --json\n"));
    EXPECT_THAT(r.out, HasSubstr("    130  detenido con Ctrl-C, SIGTERM, SIGHUP o SIGQUIT"));
    EXPECT_THAT(r.out, HasSubstr("    141  la salida estandar se cerro"));
    EXPECT_THAT(r.out, HasSubstr("    3    el puerto serie esta ocupado por otro programa"));
    EXPECT_THAT(r.out, HasSubstr("\nEJEMPLO\n    " + prefix + " --"));
    // The example itself must pass the parser.
    const auto example = r.out.substr(r.out.rfind("\n    ") + 5);
    // Splits the example roughly as a shell would: blanks and line ends close a word, double
    // quotes keep blanks inside it and are dropped themselves. So --port P "A B" gives three
    // words: --port, P and A B. The last word is stored when the line end after it is met, so the
    // help has to finish with a line break. An empty pair of quotes yields no word.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Skips the program's name and the blank after it, since parse_command_line takes the
    // arguments alone.
    for (char ch : example.substr(std::string("velquor-cli ").size())) {
        if (ch == '"') {
            quoted = !quoted;
        } else if ((ch == ' ' || ch == '\n') && !quoted) {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += ch;
        }
    }
    const auto parsed = cli::parse_command_line(words);
    // The message is read only when the check fails, that is, when there is an error to
    // dereference; gtest does not evaluate what is streamed after a check that passes.
    EXPECT_FALSE(parsed.usage_error.has_value()) << *parsed.usage_error;
    // Compares addresses, not contents: the example must lead to this very entry of the table, so
    // an example copied from another order fails even though it parses.
    EXPECT_EQ(parsed.command, order);
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The list is written by hand and not drawn from cli::command_specs(), so an order added to the
// table is tested here once it gets its own HelpCase.
INSTANTIATE_TEST_SUITE_P(EveryOrder, CommandHelp,
                         ::testing::Values(HelpCase{"rtu", "set"}, HelpCase{"rtu", "walk"},
                                           HelpCase{"rtu", "baud"}, HelpCase{"rtu", "scan"},
                                           HelpCase{"eth", "status"}, HelpCase{"eth", "set"},
                                           HelpCase{"eth", "walk"}, HelpCase{"eth", "send"},
                                           HelpCase{"inputs", "read"}, HelpCase{"inputs", "send"}),
                         [](const auto& info) {
                             // Joined with an underscore because gtest accepts just letters,
                             // digits and underscores in these names: rtu and set become rtu_set.
                             return info.param.group + "_" + info.param.command;
                         });

TEST(ProgramHelp, TheProgramAndEachGroupListTheirOrdersWithAnExampleEach) {
    const auto top = run_cli({"--help"});
    ASSERT_EQ(top.exit_code, 0) << top;
    EXPECT_THAT(top.out, StartsWith("Uso: velquor-cli GRUPO ORDEN"));
    for (const char* group : {"rtu", "eth", "inputs"}) {
        const auto r = run_cli({group, "-h"});
        ASSERT_EQ(r.exit_code, 0) << r;
        EXPECT_THAT(r.out, StartsWith(std::string("Uso: velquor-cli ") + group + " ORDEN"));
        // An order's example has to show up twice, in its group's help and in the program's, both
        // times exactly as the table holds it.
        for (const auto& order : cli::command_specs()) {
            if (order.group == group) {
                EXPECT_THAT(r.out, HasSubstr("Ejemplo: " + order.example));
                EXPECT_THAT(top.out, HasSubstr("Ejemplo: " + order.example));
            }
        }
    }
}

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    // The whole message is compared, so a change of wording in the parser has to be repeated in
    // the cases below.
    std::string error;  // empty: accepted
};

std::ostream& operator<<(std::ostream& out, const UsageCase& c) {
    return out << c.name;
}

class Usage : public ::testing::TestWithParam<UsageCase> {};

// Calls the parser directly, without starting the program. Values such as P for a port or -1 for
// an id pass here, because the parser looks at which words stand where and not at what they mean.
TEST_P(Usage, TheShapeOfTheLineIsJudgedBeforeAnyValue) {
    const auto inv = cli::parse_command_line(GetParam().args);
    if (GetParam().error.empty()) {
        EXPECT_FALSE(inv.usage_error.has_value()) << *inv.usage_error;
    } else {
        ASSERT_TRUE(inv.usage_error.has_value());
        EXPECT_EQ(*inv.usage_error, GetParam().error);
    }
}

// The smallest complete rtu set line. After the group and the order come pairs of option and
// value; the test that inserts --json relies on that even spacing.
const std::vector<std::string> kSet = {"rtu", "set", "--port", "P", "--id", "1", "--mask", "5"};

// Takes base by value, so kSet is copied and stays the same for the other cases.
std::vector<std::string> with(std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The cases follow the line from left to right: group, order, options, then loose words. An option
// in last place lacks its value, but -1 after --id is taken as the value in spite of its dash.
// After a bare -- even --x is an ordinary word, here the command to send.
INSTANTIATE_TEST_SUITE_P(
    Lines, Usage,
    ::testing::Values(
        UsageCase{"complete", kSet, ""},
        UsageCase{"equals_form", {"rtu", "set", "--port=P", "--id=1", "--mask=5"}, ""},
        UsageCase{"negative_value_is_a_value",
                  {"rtu", "set", "--port", "P", "--id", "-1", "--mask", "5"},
                  ""},
        UsageCase{"nothing", {}, "Indique un grupo: rtu, eth o inputs."},
        UsageCase{"unknown_group", {"can"}, "Grupo desconocido: can. Use rtu, eth o inputs."},
        UsageCase{"no_order", {"rtu"}, "Indique una orden de rtu: set, walk, baud, scan o unify."},
        UsageCase{"unknown_order",
                  {"eth", "get"},
                  "Orden desconocida para eth: get. Use status, set, walk o send."},
        UsageCase{"missing_option",
                  {"rtu", "set", "--port", "P", "--id", "1"},
                  "Falta la opcion --mask."},
        UsageCase{"missing_value",
                  {"rtu", "set", "--port", "P", "--id", "1", "--mask"},
                  "Falta el valor de la opcion --mask."},
        UsageCase{"twice", with(kSet, {"--id", "2"}), "La opcion --id se dio mas de una vez."},
        UsageCase{"unknown_option", with(kSet, {"--cycles", "2"}),
                  "Opcion desconocida para rtu set: --cycles."},
        UsageCase{"flag_with_value",
                  {"rtu", "walk", "--port", "P", "--ids", "1", "--keep-on-stop=1"},
                  "La opcion --keep-on-stop no lleva valor."},
        UsageCase{"stray_word", with(kSet, {"extra"}),
                  "Argumento de mas: extra. Ponga entre comillas una orden con espacios."},
        UsageCase{"missing_command",
                  {"eth", "send", "--host", "127.0.0.1"},
                  "Falta el COMANDO a enviar."},
        UsageCase{"two_commands",
                  {"eth", "send", "--host", "h", "PING", "HELP"},
                  "Argumento de mas: HELP. Ponga entre comillas una orden con espacios."},
        UsageCase{
            "dash_command_after_double_dash", {"eth", "send", "--host", "h", "--", "--x"}, ""}),
    [](const auto& info) { return info.param.name; });

TEST(Usage, JsonIsAcceptedAnywhereAmongTheOptionsAndDefaultsAreFilledIn) {
    // Steps by two to land between pairs: 0 is before the group, 2 after the order, 8 at the very
    // end. An odd place such as 3 would put --json right after --port and make it that option's
    // value, which is the case checked after the loop.
    for (std::size_t at = 0; at <= kSet.size(); at += 2) {
        auto args = kSet;
        args.insert(args.begin() + static_cast<long>(at), "--json");
        const auto inv = cli::parse_command_line(args);
        EXPECT_TRUE(inv.json) << at;
        EXPECT_FALSE(inv.usage_error.has_value()) << at << ": " << *inv.usage_error;
        // kSet gives no --baud, so this value can come just from the default.
        EXPECT_EQ(inv.value("baud"), "9600");
    }
    // As the value of an option it is that option's value.
    const auto inv = cli::parse_command_line({"eth", "send", "--host", "--json", "PING"});
    EXPECT_FALSE(inv.json);
    EXPECT_EQ(inv.value("host"), "--json");
    EXPECT_EQ(inv.value("port"), "5000");
}

TEST(UsageProcess, AUsageErrorExitsTwoAndStillEndsTheJsonStreamWithTheResult) {
    // Without --json the complaint goes to stderr and stdout stays empty, so a script reading the
    // output gets no half result.
    const auto text = run_cli({"rtu", "walk", "--ids", "1"});
    EXPECT_EQ(text.exit_code, 2) << text;
    EXPECT_TRUE(text.out.empty()) << text;
    EXPECT_THAT(text.err, HasSubstr("Falta la opcion --port."));

    // Here --json stands between the group and the order. It must be recognised although the line
    // is wrong, or the error would not come out as JSON.
    const auto json = run_cli({"rtu", "--json", "walk", "--ids", "1"});
    EXPECT_EQ(json.exit_code, 2) << json;
    const auto lines = json.json_lines();
    // Stops the test unless there are two lines, as the checks below index both.
    ASSERT_EQ(lines.size(), 2u) << json;
    EXPECT_EQ(lines[0]["event"].toString(), "validation_error");
    EXPECT_EQ(lines[0]["title"].toString(), "Uso");
    EXPECT_EQ(lines[1], (QJsonObject{{"event", "result"}, {"exit", 2}}));
}

// A usage error points to the help of what the line got as far as: the order, else the group,
// else the program.
struct HelpPointerCase {
    std::string name;
    std::vector<std::string> args;
    // The command exactly as printed after "Ayuda: ", without the line break.
    std::string help;
};

std::ostream& operator<<(std::ostream& out, const HelpPointerCase& c) {
    return out << c.name;
}

class UsageHelpPointer : public ::testing::TestWithParam<HelpPointerCase> {};

TEST_P(UsageHelpPointer, NamesTheHelpOfTheOrderTheLineGot) {
    const auto r = run_cli(GetParam().args);
    EXPECT_EQ(r.exit_code, 2) << r;
    // The pointer has to be the last thing on stderr, whatever the complaint before it says.
    EXPECT_THAT(r.err, ::testing::EndsWith(" Ayuda: " + GetParam().help + "\n")) << r;
    // The help it names exists.
    std::vector<std::string> words;
    // Turns the printed command back into arguments: "velquor-cli rtu --help" becomes rtu and
    // --help, which are then run for real.
    std::istringstream in(GetParam().help.substr(std::string("velquor-cli ").size()));
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    EXPECT_EQ(run_cli(words).exit_code, 0) << GetParam().help;
}

// How far the line was understood decides the help: wlak fails after rtu was recognised, so the
// group's help is named, while can fails at once and leaves the program's, even though walk is an
// order elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Lines, UsageHelpPointer,
    ::testing::Values(
        HelpPointerCase{
            "missing_option", {"rtu", "walk", "--ids", "1"}, "velquor-cli rtu walk --help"},
        HelpPointerCase{"unknown_option",
                        {"eth", "status", "--protocol", "text", "--host", "h", "--prot", "x"},
                        "velquor-cli eth status --help"},
        HelpPointerCase{"no_order", {"inputs"}, "velquor-cli inputs --help"},
        HelpPointerCase{"unknown_order", {"rtu", "wlak"}, "velquor-cli rtu --help"},
        HelpPointerCase{"unknown_group", {"can", "walk"}, "velquor-cli --help"},
        HelpPointerCase{"nothing", {}, "velquor-cli --help"}),
    [](const auto& info) { return info.param.name; });

// Both walks stop the same way, and their help says so alike.
TEST(CommandHelpSignals, BothWalksNameEverySignalThatStopsThem) {
    for (const char* group : {"rtu", "eth"}) {
        const auto r = run_cli({group, "walk", "--help"});
        ASSERT_EQ(r.exit_code, 0) << r;
        const auto end = r.out.find("\nOPCIONES\n");
        const std::string description = r.out.substr(r.out.find("\nDESCRIPCION\n"), end);
        // Putting the words back together with single blanks undoes the line wrapping, so the list
        // of signals is found even where the help breaks it over two lines.
        std::string joined;
        std::istringstream words(description);
        for (std::string word; words >> word;) {
            joined += (joined.empty() ? "" : " ") + word;
        }
        EXPECT_THAT(joined, HasSubstr("Ctrl-C, SIGTERM, SIGHUP o SIGQUIT")) << group;
    }
}

TEST(JsonForm, EventsCarryTheirKindTimeAndPayloadNamesAndAnyBytesStayValidJson) {
    // Comparing parsed objects leaves key order and spacing out of the checks that use it.
    const auto parse = [](const std::string& line) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    };
    const std::string time = "2025-03-14T09:26:53.589+01:00";
    const QString t = QString::fromStdString(time);
    // The five numbers all differ, so two payload fields written under each other's names would
    // show.
    EXPECT_EQ(parse(cli::event_json(ev::Relay{1, 7, 2, 11, 16}, time)),
              (QJsonObject{{"event", "relay"},
                           {"time", t},
                           {"card_index", 1},
                           {"slave_id", 7},
                           {"bit", 2},
                           {"step", 11},
                           {"total", 16}}));
    EXPECT_EQ(parse(cli::event_json(ev::Cycles{3}, time)),
              (QJsonObject{{"event", "cycles"}, {"time", t}, {"value", 3}}));
    EXPECT_EQ(parse(cli::event_json(ev::SequenceFinished{true}, time)),
              (QJsonObject{{"event", "sequence_finished"}, {"time", t}, {"value", true}}));
    EXPECT_EQ(parse(cli::event_json(ev::BaudChangeSuccess{19200, {1, 3}}, time)),
              (QJsonObject{{"event", "baud_change_success"},
                           {"time", t},
                           {"baud_rate", 19200},
                           {"confirmed_ids", QJsonArray{1, 3}}}));
    EXPECT_EQ(parse(cli::event_json(ev::ManualFinished{}, time)),
              (QJsonObject{{"event", "manual_finished"}, {"time", t}}));
    // Checked as text because a parsed object no longer shows the order of keys or the blanks:
    // event comes first, then time.
    EXPECT_THAT(cli::event_json(ev::Status{"x"}, time),
                StartsWith("{\"event\": \"status\", \"time\": \"" + time + "\""));

    // Quotes, control bytes, a stray Latin-1 byte, a cut UTF-8 sequence, a surrogate.
    const std::string raw = std::string("a\"b\\c\x01\x7F\xE9 \xC3") + "\xED\xA0\x80" + "M\u00E1s";
    const auto doc = QJsonDocument::fromJson(
        QByteArray::fromStdString(cli::event_json(ev::TcpRawReply{"GET", raw}, time)));
    ASSERT_TRUE(doc.isObject());
    // Bytes that are not valid UTF-8 become U+FFFD one by one: one for the Latin-1 byte, then
    // after the blank one for the cut sequence and three for the surrogate's bytes, four in a row.
    // The control bytes, the quote and the backslash come back unchanged.
    EXPECT_EQ(doc.object()["response"].toString(),
              QString::fromUtf8("a\"b\\c\x01\x7F\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                "\xEF\xBF\xBDM\u00E1s"));
}

TEST(JsonForm, TheTimeIsIso8601WithMillisecondsAndTheOffsetFromUtc) {
    const QDate day(2025, 3, 14);
    EXPECT_EQ(cli::json_timestamp(QDateTime(day, QTime(9, 26, 53, 589), Qt::OffsetFromUTC, 3600)),
              "2025-03-14T09:26:53.589+01:00");
    // Covers a negative offset, -5 * 3600 seconds giving -05:00, and the padding of 5 milliseconds
    // to 005.
    EXPECT_EQ(cli::json_timestamp(QDateTime(day, QTime(23, 0, 0, 5), Qt::OffsetFromUTC, -5 * 3600)),
              "2025-03-14T23:00:00.005-05:00");
    const std::string utc = cli::json_timestamp(QDateTime(day, QTime(0, 0), Qt::UTC));
    // Z and +00:00 both mean UTC in ISO 8601, so either is accepted.
    EXPECT_TRUE(utc == "2025-03-14T00:00:00.000Z" || utc == "2025-03-14T00:00:00.000+00:00") << utc;
}

struct MaskCase {
    std::string name;
    std::string text;
    int value;          // when accepted
    std::string error;  // empty: accepted
};

std::ostream& operator<<(std::ostream& out, const MaskCase& c) {
    return out << c.name;
}

class MaskRule : public ::testing::TestWithParam<MaskCase> {};

// Masks are shown as 0x05 everywhere, so they are taken back in that form too.
TEST_P(MaskRule, TakesDecimalAndHexadecimalByTheirTrueValue) {
    const auto mask = cli::check_mask(GetParam().text);
    if (GetParam().error.empty()) {
        // An assertion and not an expectation, because the value is read on the next line and
        // exists only when the mask was accepted.
        ASSERT_TRUE(mask) << mask.failure().text;
        EXPECT_EQ(*mask, GetParam().value);
    } else {
        ASSERT_FALSE(mask) << *mask;
        EXPECT_EQ(mask.failure().title, "Mascara");
        EXPECT_EQ(mask.failure().text, GetParam().error);
    }
}

const std::string kNotAMask =
    "La mascara debe ser un numero entero, en decimal (5) o en hexadecimal con 0x (0x05).";
const std::string kOutOfRange = "La mascara debe estar entre 0 y 255 (0x00 a 0xFF).";

// The long cases guard the arithmetic. 0x10000000000000005 is 2^64 + 5, which cut to 64 bits would
// pass as 5, so it has to be refused as out of range; leading zeros, however many, do not make
// 0xA0 too big. The two messages are kept apart: -1 is a number out of range, while -0x05 is not a
// mask at all.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskRule,
    ::testing::Values(MaskCase{"decimal", "5", 5, ""}, MaskCase{"hex", "0x05", 5, ""},
                      MaskCase{"hex_capital_x_and_digits", "0XfF", 255, ""},
                      MaskCase{"hex_blanks_around", " 0x81	", 0x81, ""},
                      MaskCase{"hex_leading_zeros", "0x00000000000000000000000A0", 0xA0, ""},
                      MaskCase{"decimal_zero", "0", 0, ""},
                      MaskCase{"hex_too_big", "0x100", 0, kOutOfRange},
                      MaskCase{"hex_wraps", "0x10000000000000005", 0, kOutOfRange},
                      MaskCase{"decimal_too_big", "256", 0, kOutOfRange},
                      MaskCase{"negative", "-1", 0, kOutOfRange},
                      MaskCase{"hex_without_digits", "0x", 0, kNotAMask},
                      MaskCase{"hex_bad_digit", "0x0G", 0, kNotAMask},
                      MaskCase{"hex_with_sign", "-0x05", 0, kNotAMask},
                      MaskCase{"hex_inner_blank", "0x 05", 0, kNotAMask},
                      MaskCase{"binary", "0b101", 0, kNotAMask},
                      MaskCase{"empty", "", 0, kNotAMask}),
    [](const auto& info) { return info.param.name; });

#if !VELQUOR_HAVE_SERIALPORT
// Built when VELQUOR_HAVE_SERIALPORT is 0 or undefined. The line is complete and its id and mask
// are plain small numbers, so that the refusal is about the missing component and not about usage.
TEST(MissingSerialComponent, RtuOrdersRefuseWithExitTwoAndSayWhatIsMissing) {
    const auto r = run_cli({"rtu", "set", "--port", "/dev/null", "--id", "1", "--mask", "1"});
    EXPECT_EQ(r.exit_code, 2) << r;
    EXPECT_THAT(r.err, HasSubstr("Dependencia necesaria: "));
    EXPECT_THAT(r.err, HasSubstr("Qt Serial Port"));
}
#endif

}  // namespace
}  // namespace velquor::testing
