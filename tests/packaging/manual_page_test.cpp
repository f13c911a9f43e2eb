// The manual pages made at build time from the programs' --help (help2man) and the hand-written
// parts: what a technician looks up in them is there, in Spanish.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../tools/card_sim_process.h"
#include "card_sim_switches.h"
#include "cli/command_line.h"
#include "cli_order_printer.h"

namespace velquor::testing {
namespace {

using ::testing::HasSubstr;

// Checks the built manual pages in two forms, the roff source as text and the page as man renders
// it. This function reads a page's source, part() cuts one section out of it, and roff() escapes
// hyphens so that names from the command table can be found in it. What has to be described comes
// from that table, from the card simulator's parser and from the help list of running cards, so an
// order or switch added without its text fails here. A page that cannot be opened is reported as a
// failure and then read as empty text.
std::string page(const std::string& name) {
    std::ifstream file(std::string(VELQUOR_MANUAL_PAGE_DIR) + "/" + name + ".1");
    EXPECT_TRUE(file.good()) << name << ".1 was not made";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// As roff writes it: hyphens escaped.
std::string roff(std::string text) {
    // "a-b" has its hyphen at 1; the insertion moves it to 2 and the search goes on at 3. A step
    // of one would find the same hyphen again and never end.
    for (std::size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) {
        text.insert(at, "\\");
    }
    return text;
}

// The text under a heading line that starts with `heading` (".SH OPCIONES", ".SS \"rtu set\""), up
// to the next heading of the same level or above.
std::string part(const std::string& text, const std::string& heading) {
    // The line break in front ties the match to the start of a line, so a mention in running text
    // is not taken for the heading.
    const auto start = text.find("\n" + heading);
    if (start == std::string::npos) {
        // The failure is recorded here and the caller goes on with empty text, so its own searches
        // fail after it.
        ADD_FAILURE() << "no " << heading;
        return {};
    }
    // The search starts inside the heading line, past the break found above, and the body begins
    // after that line's end.
    const auto body = text.find('\n', start + 1) + 1;
    auto end = text.find("\n.SH ", body);
    if (heading.rfind(".SS ", 0) == 0) {
        // npos is the largest value of its type, so min picks whichever heading was found. A .SH
        // part skips this and keeps its subsections.
        end = std::min(end, text.find("\n.SS ", body));
    }
    // The length takes in the line break before the next heading: with body 10 and end 20 it is
    // 11. Searches that end in "\n" can then match the last line too.
    return text.substr(body, end == std::string::npos ? std::string::npos : end + 1 - body);
}

TEST(CliManualPage, IsSpanishAndCarriesTheProjectVersion) {
    const std::string text = page("velquor-cli");
    EXPECT_THAT(text, HasSubstr(".TH VELQUOR-CLI \"1\""));
    // The closing quote right after the version keeps 1.2 from being satisfied by 1.20.
    EXPECT_THAT(text, HasSubstr("\"velquor-cli " VELQUOR_PROJECT_VERSION "\""));
    for (const char* heading :
         {"\n.SH NOMBRE\nvelquor-cli \\- ", "\n.SH SINOPSIS\n", "\n.SH DESCRIPCIÓN\n",
          "\n.SH ÓRDENES\n", "\n.SH \"VÉASE TAMBIÉN\"\n"}) {
        EXPECT_THAT(text, HasSubstr(heading));
    }
    // The usage line of the help is left to the synopsis, not said twice.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("\nUso: ")));
    EXPECT_THAT(part(text, ".SS \"OPCIONES GENERALES\""), HasSubstr("\\fB\\-\\-version\\fR"));
    EXPECT_THAT(part(text, ".SS \"OPCIONES GENERALES\""), HasSubstr("\\fB\\-\\-trace\\fR"));
}

// The page as `man -l` shows it on a terminal 100 columns wide.
std::vector<std::string> shown_page(const std::string& name) {
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed width keeps the layout the same whatever terminal the tests run in.
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
    // Overrides the tester's locale, so that accented letters come out as UTF-8.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Replaces any setting the tester has: kept formatting would put bold and underline codes
    // among the text that the indent checks read.
    environment.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    man.setProcessEnvironment(environment);
    man.start(QStringLiteral("man"),
              {QStringLiteral("-l"),
               QString::fromStdString(std::string(VELQUOR_MANUAL_PAGE_DIR) + "/" + name + ".1")});
    EXPECT_TRUE(man.waitForFinished(20000)) << "man did not finish";
    EXPECT_EQ(man.exitCode(), 0) << man.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    std::istringstream text(man.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The blanks before a line's text; a blank line has none to speak of.
std::size_t indent_of(const std::string& line) {
    const auto text = line.find_first_not_of(' ');
    // The line's size rather than npos matters to callers: compare() accepts a position equal to
    // the size but throws on one beyond it.
    return text == std::string::npos ? line.size() : text;
}

// Under "GRUPOS Y ORDENES" each group stands out to the left of its orders, as in the --help.
TEST(CliManualPage, TheGroupsStandLeftOfTheirOrders) {
    const auto lines = shown_page("velquor-cli");
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("GRUPOS Y ORDENES") != std::string::npos;
    });
    ASSERT_NE(heading, lines.end());
    for (const auto& order : cli::command_specs()) {
        // Searching from the heading on leaves out earlier mentions. The group has to open its
        // line; a line without it gives npos, which no indent equals.
        const auto group = std::find_if(heading, lines.end(), [&](const std::string& line) {
            return line.find(order.group + ": ") == indent_of(line);
        });
        ASSERT_NE(group, lines.end()) << order.group;
        // Starts at the group's line, so that a name shared by several groups is not picked up
        // from an earlier one. The blank after the name keeps "set" from matching a longer word
        // that begins with it.
        const auto tag = std::find_if(group, lines.end(), [&](const std::string& line) {
            return line.compare(indent_of(line), order.name.size() + 1, order.name + " ") == 0;
        });
        ASSERT_NE(tag, lines.end()) << order.group << " " << order.name;
        EXPECT_LT(indent_of(*group), indent_of(*tag)) << "\n" << *group << "\n" << *tag;
    }
}

// One run per order in the command table; each reads the page afresh.
class CliOrderPage : public ::testing::TestWithParam<cli::CommandSpec> {};

TEST_P(CliOrderPage, TheOrderHasItsSubsectionWithEveryOptionAndItsExample) {
    const auto& order = GetParam();
    const std::string section =
        part(page("velquor-cli"), ".SS \"" + order.group + " " + order.name + "\"");
    EXPECT_THAT(section, HasSubstr(roff(order.summary)));
    for (const auto& option : order.options) {
        // The closing \fR is part of the search, so an option is not taken as described by a
        // longer one that starts with the same letters.
        EXPECT_THAT(section, HasSubstr(".TP\n\\fB" + roff("--" + option.name) + "\\fR"))
            << option.name;
    }
    // These two are looked for in each order's subsection, apart from the options listed in its
    // own table entry.
    EXPECT_THAT(section, HasSubstr(".TP\n\\fB\\-\\-json\\fR\n"));
    EXPECT_THAT(section, HasSubstr(".TP\n\\fB\\-\\-trace\\fR\n"));
    if (!order.operand.empty()) {
        EXPECT_THAT(section, HasSubstr(".TP\n\\fI" + order.operand + "\\fR\n"));
    }
    // Between .nf and .fi roff does not refill lines, so the example is shown just as it is to be
    // typed.
    EXPECT_THAT(section, HasSubstr(".nf\n" + roff(order.example) + "\n.fi\n"));
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, CliOrderPage, ::testing::ValuesIn(cli::command_specs()),
                         [](const auto& info) { return info.param.group + "_" + info.param.name; });

TEST(CardSimManualPage, DocumentsEverySwitchTheParserTakesUnderItsKindOfCard) {
    const std::string text = page("velquor-card-sim");
    for (const std::string& kind : card_sim_kinds()) {
        // Every kind but rtu shares the one Ethernet subsection. The headings are given without
        // their closing quote because part() matches only how they begin.
        const std::string options =
            part(text, kind == "rtu" ? ".SS \"Bus RTU" : ".SS \"Tarjeta Ethernet");
        for (const std::string& name : card_sim_switches(kind)) {
            // A switch with a value is set with .BI and followed by a quoted text; one without
            // stands alone after .B. The ending of each search keeps a longer switch from passing
            // for a shorter one.
            const bool described =
                options.find("\n.BI " + roff(name) + " \"") != std::string::npos ||
                options.find("\n.B " + roff(name) + "\n") != std::string::npos;
            EXPECT_TRUE(described) << name << " of " << kind << " is not described";
        }
    }
    // card_sim_switches() leaves --version out, so it is checked on its own.
    EXPECT_THAT(part(text, ".SH OPCIONES"), HasSubstr("\n.B \\-\\-version\n"));
}

// The orders a running card lists when "help" is typed: the first word of each line of the list.
std::set<std::string> typed_orders(const std::vector<std::string>& args) {
    CardSimProcess sim(args);
    EXPECT_TRUE(sim.started());
    EXPECT_FALSE(sim.ready().empty());
    sim.type("help");
    std::set<std::string> orders;
    // Waiting for the title first ties the indented lines read next to the list of orders.
    EXPECT_TRUE(sim.next_line_starting("Órdenes:"));
    // "help" has to be the last order listed, as it is what ends the loop; without it, the loop
    // stops with a failure once no further line comes.
    for (;;) {
        const auto line = sim.next_line_starting("  ");
        if (!line) {
            ADD_FAILURE() << "the list of orders did not end with help";
            break;
        }
        // For "  mask 5" the blank is found at 6, which gives four letters from position 2:
        // "mask". With no blank after the word, substr() simply runs to the end of the line.
        const auto word = line->substr(2, line->find(' ', 2) - 2);
        orders.insert(word);
        if (word == "help") {
            break;
        }
    }
    // The end of its input is what tells the card to finish, so this comes before the wait for its
    // exit.
    sim.close_input();
    EXPECT_TRUE(sim.wait_for_exit());
    return orders;
}

TEST(CardSimManualPage, DocumentsEveryOrderTheCardsTakeOnStandardInput) {
    const std::string section =
        part(page("velquor-card-sim"), ".SH \"ÓRDENES POR LA ENTRADA ESTÁNDAR\"");
    std::set<std::string> orders;
    // Port 0 lets the system choose a free port, so runs side by side do not collide.
    for (const auto& args : std::vector<std::vector<std::string>>{{"rtu", "--ids", "1"},
                                                                  {"modbus-relay", "--port", "0"},
                                                                  {"text-input", "--port", "0"}}) {
        // Orders that several kinds share are kept once.
        orders.merge(typed_orders(args));
    }
    // Guards the loop below, which would pass without checking anything if the lists came back
    // empty.
    EXPECT_GE(orders.size(), 8u);
    for (const std::string& order : orders) {
        // Each form begins with .TP, so the order must open an entry of its own; a mention in
        // running text does not count.
        const bool described = section.find(".TP\n.B " + order) != std::string::npos ||
                               section.find(".TP\n.BI \"" + order + " ") != std::string::npos ||
                               section.find(".TP\n.BR " + order + " ") != std::string::npos;
        EXPECT_TRUE(described) << "the order " << order << " is not described";
    }
}

TEST(CardSimManualPage, IsSpanishAndCarriesTheProjectVersion) {
    const std::string text = page("velquor-card-sim");
    EXPECT_THAT(text, HasSubstr("\"velquor-card-sim " VELQUOR_PROJECT_VERSION "\""));
    // The hyphens of the name are plain here and only the dash after it is escaped, so this text
    // must not go through roff().
    EXPECT_THAT(text, HasSubstr("\n.SH NOMBRE\nvelquor-card-sim \\- "));
    EXPECT_THAT(text, HasSubstr("\n.SH \"ESTADO DE SALIDA\"\n"));
}

}  // namespace
}  // namespace velquor::testing
