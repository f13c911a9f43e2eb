// eth walk --report: the walk's test report against a simulated Ethernet relay card on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>

#include "cli_process.h"
#include "cli_report_support.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#include "tests/support/case_names.h"
#if VELQUOR_HAVE_REPORT_PDF
#include "tests/support/pdf_reader.h"
#endif
#include "tests/support/small_filesystem.h"
#include "tests/support/test_helpers.h"

namespace velquor::testing {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Builds the arguments of one walk against the given card. A pause of 0 keeps the eight relay
// steps quick, and since the list ends with a complete option, a caller can append another such as
// --json.
std::vector<std::string> eth_walk(const std::string& protocol, const sim::LoopbackCardServer& card,
                                  const std::string& report) {
    return {"eth",          "walk",      "--protocol", protocol,
            "--host",       card.host(), "--port",     std::to_string(card.port()),
            "--timeout-ms", "500",       "--pause-ms", "0",
            "--report",     report};
}

TEST(CliEthReport, AWholeWalkOverModbusIsApprovedAndTheJsonStreamSaysWhereTheReportWent) {
    QTemporaryDir dir;
    const std::string report = dir.filePath(QStringLiteral("tarjeta-9.json")).toStdString();
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    auto args = eth_walk("modbus", card, report);
    args.push_back("--json");
    const auto r = run_cli(args);
    ASSERT_EQ(r.exit_code, 0) << r;
    const auto lines = r.json_lines();
    ASSERT_GE(lines.size(), 2u);
    // The line before the last: the report is announced before the closing result event. The size
    // check above keeps this index valid.
    const QJsonObject saved = lines[lines.size() - 2];
    EXPECT_EQ(saved["event"].toString(), "report_saved");
    EXPECT_EQ(saved["file"].toString().toStdString(), report);
    EXPECT_EQ(saved["verdict"].toString(), "APROBADO");
    EXPECT_EQ(lines.back()["event"].toString(), "result");

    const QJsonObject json = read_report(report);
    EXPECT_EQ(json["verdict"].toString(), "APROBADO");
    EXPECT_EQ(json["walk"].toString(), "ethernet");
    EXPECT_EQ(json["ending"].toString(), "completed");
    EXPECT_EQ(json["protocol"].toString(), "Modbus TCP");
    EXPECT_EQ(json["port"].toInt(), card.port());
    // One initial switch-off, eight relays, the switch-off at the cycle's end and the final one
    // make 1 + 8 + 1 + 1 = 11.
    EXPECT_EQ(json["confirmed_writes"].toInt(), 11);
    const QJsonObject only = json["cards"].toArray().at(0).toObject();
    EXPECT_EQ(only["id"].toInt(), 1);  // the unit ID
    // One letter for each relay, K1 first; here all eight were confirmed.
    EXPECT_EQ(relay_word(only), "OOOOOOOO");
}

TEST(CliEthReport, ARelayTheCardRefusesIsNoAprobadoWithItsAttempts) {
    QTemporaryDir dir;
    const std::string report = dir.filePath(QStringLiteral("tarjeta.json")).toStdString();
    sim::TextTcpCard card(sim::TextCardKind::relay);
    card.set_faults({.refusal = "BUSY", .when = [](std::string_view c) { return c == "MASK 32"; }});
    const auto r = run_cli(eth_walk("text", card, report));
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, HasSubstr("] Informe guardado en " + report + ": NO APROBADO.\n"));
    const QJsonObject json = read_report(report);
    EXPECT_EQ(json["verdict"].toString(), "NO APROBADO");
    EXPECT_EQ(json["ending"].toString(), "failed");
    EXPECT_EQ(json["final_switch_off"].toString(), "confirmed");
    const QJsonObject only = json["cards"].toArray().at(0).toObject();
    EXPECT_TRUE(only["id"].isNull());  // the text protocol names no card
    EXPECT_EQ(relay_word(only), "OOOOOF--");
    EXPECT_EQ(only["relays"].toArray()[5].toObject()["attempts"].toInt(), 3);
}

#if VELQUOR_HAVE_REPORT_PDF
// --cycles takes any number (saturated at the largest it holds): a walk asked for more cycles than
// any run can reach, stopped as a technician stops it, still gets its page.
TEST(CliEthReport, AWalkOfTheMostCyclesStoppedBySignalGetsItsPdf) {
    QTemporaryDir dir;
    const std::string report = dir.filePath(QStringLiteral("larga.pdf")).toStdString();
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    auto args = eth_walk("modbus", card, report);
    args.insert(args.end(), {"--cycles", "99999999999999999999"});
    CliProcess cli(args);
    ASSERT_TRUE(card.wait_for_requests(40, 20s));
    cli.signal(SIGINT);
    const auto r = cli.finish(30s);
    ASSERT_EQ(r.exit_code, 130) << r;
    EXPECT_THAT(r.out, HasSubstr("] Informe guardado en " + report + ": ")) << r;
    EXPECT_EQ(pdf_info(report, "Pages"), "1");
    EXPECT_THAT(pdf_words(report), HasSubstr("9223372036854775807"));
}
#endif

// A report name that is not UTF-8 (a script's Latin-1 name, a stray byte) could be neither written
// under that very name by Qt nor shown as it is: it is refused before the walk.
TEST(CliEthReport, ANameThatIsNotUtf8IsRefusedBeforeTheWalk) {
    QTemporaryDir dir;
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    auto args = eth_walk("modbus", card, "");
    args.resize(args.size() - 2);  // --report comes from the shell, byte for byte
    // sh -c 'SCRIPT' CLI DIR ARGS...: the name holds the byte 0xFF.
    std::vector<std::string> shell = {
        "-c", "d=\"$1\"; shift; b=$(printf '\\377'); exec \"$0\" \"$@\" --report \"$d/r${b}.json\"",
        VELQUOR_CLI_PATH, dir.path().toStdString()};
    shell.insert(shell.end(), args.begin(), args.end());
    const auto r = run_cli(shell, 30s, "/bin/sh");
    EXPECT_EQ(r.exit_code, 2) << r;
    EXPECT_EQ(r.err,
              "Informe: El nombre del archivo no es texto UTF-8 valido; indique otro nombre.\n");
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(' ').toStdString();
    EXPECT_EQ(card.request_count(), 0u) << "nothing is sent";
}

// A report that the disk cannot take: an error, a failing exit, and the older report of that name
// as it was, never an empty or cut file announced as saved.
struct FullDiskReport {
    std::string name;
    const char* file;
    std::int64_t leave_free;  // bytes the disk still takes
};

std::ostream& operator<<(std::ostream& out, const FullDiskReport& r) {
    return out << r.name;
}

class CliReportOnAFullDisk : public ::testing::TestWithParam<FullDiskReport> {};

TEST_P(CliReportOnAFullDisk, FailsWithTheReasonAndKeepsTheOlderReportWhole) {
    const FullDiskReport& p = GetParam();
    SmallFilesystem disk(1024 * 1024);
    VELQUOR_NEED_SMALL_FILESYSTEM(disk);
    const std::string report = disk.path(p.file);
    const QByteArray older("el informe de ayer, entero");
    {
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(older), older.size());
    }
    ASSERT_TRUE(disk.fill(p.leave_free));

    // As under cron or sudo: whatever Qt says about it must not come before the reason.
    const UnsetVariable no_runtime_folder("XDG_RUNTIME_DIR");
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    const auto r = run_cli(eth_walk("modbus", card, report));
    EXPECT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Informe guardado"))) << r;
    EXPECT_EQ(r.err, "Informe: No se pudo guardar " + report + ": No queda espacio en el disco\n");
    EXPECT_EQ(file_bytes(QString::fromStdString(report)), older);
    EXPECT_EQ(disk.names(), QStringList{QString::fromUtf8(p.file)}) << "nothing left beside it";
}

const FullDiskReport FULL_DISK_REPORTS[] = {
    {"JsonOnAFullDisk", "r.json", 0},
#if VELQUOR_HAVE_REPORT_PDF
    {"PdfOnAFullDisk", "r.pdf", 0},
    {"PdfWithAFewPagesFree", "r.pdf", 3 * 4096},
#endif
};

INSTANTIATE_TEST_SUITE_P(Reports, CliReportOnAFullDisk, ::testing::ValuesIn(FULL_DISK_REPORTS),
                         velquor::test::NamedCase());

}  // namespace
}  // namespace velquor::testing
