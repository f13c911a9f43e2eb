// The bash completion of velquor-cli offers exactly the groups, orders and options the built
// program has, and the values of the options that take one of a few words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>
#include <string>
#include <vector>

#include "bash_completion.h"
#include "cli/command_line.h"
#include "cli_order_printer.h"

namespace velquor::testing {
namespace {

using ::testing::IsEmpty;

// Runs the completion script in a real bash for a list of typed words and compares what it offers
// with what it should. The expected sets come from the program's own command table where that
// knows the answer, from /dev for serial ports, and from literals for prefixes, option values and
// file names. Every test goes through cli_offers, which hands the words to completions() with the
// cursor on the last one. Whole sets are compared, so an offer too many fails just as a missing
// one does.
const std::string kCliScript = VELQUOR_COMPLETION_DIR "/velquor-cli";
const std::string kProgram = VELQUOR_CLI_PATH;

std::set<std::string> cli_offers(std::vector<std::string> words) {
    // The completion function is looked up by the base name of the first word, so the program must
    // lead: {"rtu", ""} becomes {kProgram, "rtu", ""}, with the cursor still on the empty word.
    words.insert(words.begin(), kProgram);
    return completions(kCliScript, words);
}

std::set<std::string> groups() {
    std::set<std::string> names;
    // The table has one entry per order, so a group turns up once for each of its orders; the set
    // folds the repeats.
    for (const auto& order : cli::command_specs()) {
        names.insert(order.group);
    }
    return names;
}

std::set<std::string> orders_of(const std::string& group) {
    std::set<std::string> names;
    for (const auto& order : cli::command_specs()) {
        // The group must match because order names repeat between groups: both rtu and eth have a
        // walk.
        if (order.group == group) {
            names.insert(order.name);
        }
    }
    return names;
}

TEST(CliCompletion, TheFirstWordIsAGroupOrAGeneralOption) {
    auto expected = groups();
    expected.insert({"--help", "--version", "--json", "--trace"});
    // An empty last word is a cursor with nothing typed yet, so no prefix narrows the offers.
    EXPECT_EQ(cli_offers({""}), expected);
    // --json may stand before the group; the group still comes next.
    EXPECT_EQ(cli_offers({"--json", "r"}), std::set<std::string>{"rtu"});
}

TEST(CliCompletion, AfterAGroupComeItsOrders) {
    for (const std::string& group : groups()) {
        auto expected = orders_of(group);
        // Only --help joins the orders here. --json and --trace are expected before the group and
        // after the order, but not between the two.
        expected.insert("--help");
        EXPECT_EQ(cli_offers({group, ""}), expected) << group;
        EXPECT_EQ(cli_offers({"--json", group, ""}), expected) << group;
    }
}

// One run per entry of the command table, so a new order is tested without a change here.
class OrderCompletion : public ::testing::TestWithParam<cli::CommandSpec> {};

TEST_P(OrderCompletion, OffersEveryOptionOfTheOrderAndNoOther) {
    const auto& order = GetParam();
    std::set<std::string> expected{"--json", "--trace", "--help"};
    const cli::OptionSpec* with_value = nullptr;
    for (const auto& option : order.options) {
        expected.insert("--" + option.name);
        // An empty value_name marks a switch without a value. The first option that takes one is
        // kept for the last check, so each order needs at least one such option.
        if (!option.value_name.empty() && with_value == nullptr) {
            with_value = &option;
        }
    }
    EXPECT_EQ(cli_offers({order.group, order.name, ""}), expected);
    // Typing "--" gives the same set as typing nothing, since each expected offer starts with it.
    EXPECT_EQ(cli_offers({order.group, order.name, "--"}), expected);
    // An option's value is not taken for the group or the order, whatever it looks like.
    ASSERT_NE(with_value, nullptr);
    // "rtu" is also a group name, which makes it the hardest value to tell apart. The option just
    // used stays in the expected set, so it is offered again.
    EXPECT_EQ(cli_offers({order.group, order.name, "--" + with_value->name, "rtu", ""}), expected);
}

// The group is part of the test name because the order alone would not be unique: rtu_walk and
// eth_walk.
INSTANTIATE_TEST_SUITE_P(EveryOrder, OrderCompletion, ::testing::ValuesIn(cli::command_specs()),
                         [](const auto& info) { return info.param.group + "_" + info.param.name; });

TEST(CliCompletion, APrefixNarrowsTheOptions) {
    EXPECT_EQ(cli_offers({"rtu", "walk", "--p"}), (std::set<std::string>{"--port", "--pause-ms"}));
    // The path is the finished value of --port, so the word after it is an option again.
    EXPECT_EQ(cli_offers({"rtu", "walk", "--port", "/dev/ttyUSB0", "--i"}),
              std::set<std::string>{"--ids"});
}

struct ValueCase {
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::vector<std::string> words;
    // An empty set means that nothing at all may be offered.
    std::set<std::string> offers;
};

// Lets gtest show a failing case by its name.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    return out << c.name;
}

class ValueCompletion : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueCompletion, OffersTheWordsTheOptionTakes) {
    EXPECT_EQ(cli_offers(GetParam().words), GetParam().offers);
}

const std::set<std::string> kBaudRates{"1200",  "2400",  "4800",  "9600",
                                       "19200", "38400", "57600", "115200"};

// Rates are matched as text, not as numbers: "1" keeps 1200, 19200 and 115200 out of the eight.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueCompletion,
    ::testing::Values(
        ValueCase{"protocol", {"eth", "status", "--protocol", ""}, {"modbus", "text"}},
        ValueCase{"protocol_prefix", {"inputs", "read", "--protocol", "m"}, {"modbus"}},
        ValueCase{"bus_baud", {"rtu", "set", "--baud", ""}, kBaudRates},
        ValueCase{"baud_to", {"rtu", "baud", "--from", "9600", "--to", ""}, kBaudRates},
        ValueCase{"baud_prefix", {"rtu", "walk", "--baud", "1"}, {"1200", "19200", "115200"}},
        ValueCase{"unify_to", {"rtu", "unify", "--to", ""}, kBaudRates},
        // A serial number is free text, and the option may come again after it.
        ValueCase{"serial", {"rtu", "walk", "--serial", ""}, {}},
        ValueCase{"after_serial", {"rtu", "walk", "--serial", "1=VQ-1", "--ser"}, {"--serial"}},
        // Numbers and free text have nothing to offer.
        ValueCase{"mask", {"eth", "set", "--mask", ""}, {}},
        ValueCase{"timeout", {"eth", "walk", "--timeout-ms", ""}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(CliCompletion, AReportIsOfferedThePdfAndJsonFilesAndTheFoldersOnTheWay) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("carpeta")));
    // The upper-case JSON must be offered as well, and the .txt must stay out.
    for (const char* name : {"informe.pdf", "viejo.JSON", "notas.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        // Opening for writing is what creates the empty file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The closing slash asks for the contents of the folder; offers come back with the whole path
    // in front.
    const std::string at = dir.path().toStdString() + "/";
    for (const std::string order : {"rtu", "eth"}) {
        EXPECT_EQ(cli_offers({order, "walk", "--report", at}),
                  (std::set<std::string>{at + "carpeta", at + "informe.pdf", at + "viejo.JSON"}))
            << order;
    }
}

// What the system has of serial adapters: USB serial and CDC ACM devices, and the stable names
// udev gives them. Virtual consoles and the built-in UARTs are not RS-485 adapters.
std::set<std::string> serial_adapters() {
    std::set<std::string> paths;
    const auto add = [&paths](const QString& folder, const QStringList& patterns) {
        // Qt counts device nodes as system files, so without QDir::System the ttyUSB entries would
        // be missed. A folder that does not exist gives an empty list, as on a machine with no
        // adapter.
        for (const QString& name : QDir(folder).entryList(
                 patterns, QDir::System | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            paths.insert((folder + QLatin1Char('/') + name).toStdString());
        }
    };
    add(QStringLiteral("/dev"), {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")});
    add(QStringLiteral("/dev/serial/by-id"), {QStringLiteral("*")});
    return paths;
}

TEST(CliCompletion, AnEmptyPortIsOfferedTheSerialAdaptersOnly) {
    for (const std::string order : {"set", "walk", "baud", "scan", "unify"}) {
        const auto offers = cli_offers({"rtu", order, "--port", ""});
        EXPECT_EQ(offers, serial_adapters()) << order;
        for (const auto& offer : offers) {
            // Matches /dev/tty1 but not /dev/ttyUSB0. The comparison above already covers this;
            // the loop names the offending console in the message.
            EXPECT_FALSE(QRegularExpression(QStringLiteral("^/dev/tty[0-9]+$"))
                             .match(QString::fromStdString(offer))
                             .hasMatch())
                << offer << " is a virtual console";
        }
    }
}

// A simulated bus's link, or an adapter the patterns miss, is still reached by typing its path.
TEST(CliCompletion, ATypedPortPathCompletesAsAFileName) {
    QTemporaryDir dir;
    QFile link(dir.filePath(QStringLiteral("velquor-bus")));
    // A plain file does for the port here, since only its path is completed.
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    const std::string at = dir.path().toStdString() + "/";
    EXPECT_EQ(cli_offers({"rtu", "walk", "--port", at + "velq"}),
              (std::set<std::string>{at + "velquor-bus"}));
}

TEST(CliCompletion, NothingIsOfferedAfterTheEndOfTheOptions) {
    // After a lone "--" not even --help may be offered.
    EXPECT_THAT(cli_offers({"eth", "send", "--host", "127.0.0.1", "--", ""}), IsEmpty());
}

}  // namespace
}  // namespace velquor::testing
