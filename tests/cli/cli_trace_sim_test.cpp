// velquor-cli rtu walk --trace against velquor-card-sim's bus with --echo --noise, both programs
// as a technician runs them: the trace marks, after every request, the adapter's echo of it, the
// noise before the reply, and the reply the search took.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "tests/tools/card_sim_process.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

struct AfterRequest {
    std::string request;
    std::vector<std::string> marks;  // "kind: bytes"
    std::vector<std::string> meanings;
};

TEST(CliTraceOnSimulator, AWalkThroughEchoAndNoiseMarksTheEchoTheNoiseAndTheReply) {
    CardSimProcess sim({"rtu", "--ids", "4", "--echo", "--noise"});
    ASSERT_TRUE(sim.started());
    const std::string pty = sim.ready();
    ASSERT_THAT(pty, StartsWith("/dev/pts/"));
    const auto r = run_cli({"rtu", "walk", "--port", pty, "--ids", "4", "--pause-ms", "0",
                            "--open-wait-ms", "0", "--json", "--trace"},
                           std::chrono::seconds(60));
    ASSERT_EQ(r.exit_code, 0) << r;

    std::vector<AfterRequest> exchanges;
    for (const auto& line : r.json_lines()) {
        if (line["event"].toString() != "frame") {
            continue;
        }
        const std::string kind = line["kind"].toString().toStdString();
        const std::string bytes = line["bytes"].toString().toStdString();
        if (kind == "sent") {
            exchanges.push_back({bytes, {}, {}});
        } else if (kind != "received") {
            ASSERT_FALSE(exchanges.empty()) << "a mark before any request";
            exchanges.back().marks.push_back(kind + ": " + bytes);
            exchanges.back().meanings.push_back(line["meaning"].toString().toStdString());
        }
    }
    // The initial switch-off, K1 to K8, the card's switch-off, the final pass.
    ASSERT_EQ(exchanges.size(), 11u) << r;
    for (const AfterRequest& e : exchanges) {
        ASSERT_GE(e.marks.size(), 3u) << e.request;
        // The noise after a reply is marked too, as far as it came before the reply was taken.
        ASSERT_LE(e.marks.size(), 4u) << e.request;
        EXPECT_EQ(e.marks[0], "echo: " + e.request);
        EXPECT_EQ(e.marks[1], "noise: FF 00 55");
        EXPECT_EQ(e.marks[2], "reply: 04 0F 00 00 00 08 54 58");
        if (e.marks.size() == 4) {
            EXPECT_THAT("noise: 00 FF", StartsWith(e.marks[3]));
        }
        EXPECT_THAT(e.meanings[0], StartsWith("ID 4 · solicitud FC15 escribir relés "));
        EXPECT_EQ(e.meanings[2], "ID 4 · FC15 escritura de relés confirmada · CRC correcto");
    }
}

}  // namespace
}  // namespace velquor::testing
