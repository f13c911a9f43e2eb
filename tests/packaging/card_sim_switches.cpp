/*
 * Finds out what velquor-card-sim accepts by trying words on its own parser instead of keeping a
 * list. The words come from the usage text and, for switches, from the manual page source as well;
 * those the parser takes are the result. A switch that neither text mentions is never tried.
 */
#include "card_sim_switches.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "sim/card_sim_options.h"

namespace velquor::testing {
namespace {

std::set<std::string> switches_in(const std::string& text) {
    std::set<std::string> found;
    // In the manual page's roff a hyphen is written "\-".
    std::string plain = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    const std::regex word(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(plain.begin(), plain.end(), word);
         it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

bool starts_a_card(const std::vector<std::string>& args) {
    return sim::parse_card_sim_arguments(args).options.has_value();
}

}  // namespace

std::set<std::string> card_sim_kinds() {
    std::set<std::string> kinds;
    const std::string usage = sim::card_sim_usage();
    // The group may hold several kinds, as in "modbus-relay|modbus-input", which is split at each
    // bar below. It also matches "--help", hence the check for a leading hyphen.
    const std::regex line(R"(velquor-card-sim ([a-z|-]+))");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), line);
         it != std::sregex_iterator(); ++it) {
        std::stringstream words((*it)[1].str());
        for (std::string kind; std::getline(words, kind, '|');) {
            if (!kind.empty() && kind[0] != '-' &&
                sim::parse_card_sim_arguments({kind, "--help"}).help) {
                kinds.insert(kind);
            }
        }
    }
    return kinds;
}

std::set<std::string> card_sim_switch_candidates() {
    std::ifstream page(VELQUOR_MAN_SOURCE_DIR "/velquor-card-sim.h2m");
    std::stringstream text;
    text << page.rdbuf() << sim::card_sim_usage();
    auto found = switches_in(text.str());
    found.erase("--help");
    found.erase("--version");
    return found;
}

std::set<std::string> card_sim_switches(const std::string& kind) {
    std::set<std::string> accepted;
    for (const std::string& name : card_sim_switch_candidates()) {
        // The bus needs its live cards; every other switch comes after them.
        std::vector<std::string> start{kind};
        // --ids is tried on its own, since the prefix would give it twice.
        if (kind == "rtu" && name != "--ids") {
            start.insert(start.end(), {"--ids", "1"});
        }
        // The values run from none to a number, a pair and a path, and the first that parses
        // settles it. A switch whose value has yet another form needs a sample here, or it is left
        // out.
        for (const std::vector<std::string>& value :
             {std::vector<std::string>{}, {"1"}, {"1=3"}, {"/tmp/velquor-test-link"}}) {
            auto args = start;
            args.push_back(name);
            args.insert(args.end(), value.begin(), value.end());
            if (starts_a_card(args)) {
                accepted.insert(name);
                break;
            }
        }
    }
    return accepted;
}

}  // namespace velquor::testing
