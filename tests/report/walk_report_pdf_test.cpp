// The report's PDF as its reader meets it: one A4 page with the header, the verdict and the table
// of cards by K1 to K8, each relay a green, red or grey cell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/project_version.h"
#include "procedures/walk_report_json.h"
#include "report/walk_report_pdf.h"
#include "tests/support/pdf_reader.h"
#include "tests/support/test_helpers.h"

namespace velquor::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// One card's relays K1..K8 in one word: O confirmed, 2 confirmed at the second attempt, F not
// confirmed, - never reached.
CardOutcome card(int row, int id, const std::string& relays) {
    // Rows count from 1 as on the page, while the index counts from 0.
    CardOutcome c{.index = row - 1, .id = id};
    // The position in the word is the relay's bit: the F in "OOOF----" is at 3, so K4. The word
    // must not be longer than the eight relays, as nothing checks the index.
    for (std::size_t bit = 0; bit < relays.size(); ++bit) {
        RelayOutcome& r = c.relays[bit];
        switch (relays[bit]) {
            case 'O':
                // Writes, confirmed writes, attempts in total and the most attempts for one write.
                r = {1, 1, 1, 1};
                break;
            case '2':
                r = {1, 1, 2, 2};
                break;
            case 'F':
                r = {1, 0, 3, 3};
                break;
            // A dash, like any other letter, leaves the relay's zeros as they are, which is a
            // relay never written.
            default:
                break;
        }
    }
    // Tests that need other switch-off figures overwrite these afterwards.
    c.switch_offs = c.confirmed_switch_offs = 2;
    c.final_switch_off = FinalSwitchOff::confirmed;
    return c;
}

WalkReport rtu_report(std::vector<CardOutcome> cards) {
    WalkReport r;
    r.version = PROJECT_VERSION;
    r.walk = WalkKind::rtu;
    r.started_at = "2026-12-14T15:30:12+01:00";
    r.ended_at = "2026-12-14T15:31:14+01:00";
    // Matches the two times above, 15:30:12 to 15:31:14, and is drawn as 1 min 2 s.
    r.duration_ms = 62'000;
    r.protocol = MODBUS_RTU;
    r.serial_port = "/dev/ttyUSB0";
    r.baud_rate = 19200;
    r.pause_ms = 200;
    r.cycles_requested = 1;
    // A failed ending refuses the approval whatever the cards say, so a test that wants an
    // approved report has to change it.
    r.ending = WalkEnding::failed;
    // Fixed figures, the same for any cards passed in.
    r.confirmed_writes = 21;
    r.failed_attempts = 6;
    r.cards = std::move(cards);
    return r;
}

// Card 1 walked whole, card 2 went silent after its K3, card 3 never reached.
WalkReport silent_card_report() {
    WalkReport r =
        rtu_report({card(1, 1, "OOOOOOOO"), card(2, 7, "OOOF----"), card(3, 12, "--------")});
    // One of the two switch-offs from card() stays unconfirmed, which the table shows as 1/2. Card
    // 3 below had just one, confirmed, and shows 1/1.
    r.cards[1].confirmed_switch_offs = 1;
    r.cards[1].final_switch_off = FinalSwitchOff::not_confirmed;
    r.cards[2].switch_offs = r.cards[2].confirmed_switch_offs = 1;
    // The second text carries an angle bracket, an ampersand and %1, which HTML or QString::arg
    // would treat as their own if it were inserted unescaped.
    r.failures = {"Secuencia detenida: Tarjeta 2, K4/bit 3 fallo tres veces.",
                  "Respuesta de la tarjeta: <ERR %1 & más>"};
    return r;
}

class WalkReportPdf : public ::testing::Test {
  protected:
    // Returns the path so that a test can hand it straight to the PDF readers. Saving twice under
    // the default name in one test writes to the same path.
    std::string saved(const WalkReport& report, const std::string& name = "informe.pdf") {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        report::save_walk_report_pdf(report, path);
        return path;
    }
    // Each test gets its own folder, deleted with its contents when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(WalkReportPdf, IsOneA4PageWithTheHeaderTheVerdictAndEveryCardRelayByRelay) {
    const std::string pdf = saved(silent_card_report());
    EXPECT_EQ(pdf_info(pdf, "Pages"), "1");
    EXPECT_THAT(pdf_info(pdf, "Page size"), HasSubstr("(A4)"));

    const std::string words = pdf_words(pdf);
    EXPECT_THAT(words, HasSubstr("Velquor Communication Tester"));
    EXPECT_THAT(words, HasSubstr(std::string("versión ") + PROJECT_VERSION));
    EXPECT_THAT(words, HasSubstr("Informe de prueba de relevadores"));
    EXPECT_THAT(words, HasSubstr("RTU · Salidas"));
    EXPECT_THAT(words, HasSubstr("NO APROBADO"));
    // The clock time as it stands in started_at, with day, month and year in Spanish order. It
    // must not be moved to the time zone of the machine that draws the page.
    EXPECT_THAT(words, HasSubstr("Inicio 14/12/2026 15:30:12"));
    EXPECT_THAT(words, HasSubstr("Puerto /dev/ttyUSB0 · RS485 19200 8E1 · Modbus RTU"));
    EXPECT_THAT(words, HasSubstr("Duración 1 min 2 s"));
    EXPECT_THAT(words, HasSubstr("Prueba detenida por una falla"));
    EXPECT_THAT(words, HasSubstr("Secuencia detenida: Tarjeta 2, K4/bit 3 fallo tres veces."));
    // A card's words are shown as they came, never read as markup or as a placeholder.
    EXPECT_THAT(words, HasSubstr("Respuesta de la tarjeta: <ERR %1 & más>"));

    // The details and the table, row by row as the page lays them out (in reading order the
    // details' two columns may come one after the other).
    const std::string table = pdf_text(pdf);
    // The result for the whole walk: card 2 alone did not confirm, and that is enough.
    EXPECT_THAT(table, ContainsRegex("\n *Apagado final +no confirmado *\n"));
    EXPECT_THAT(table, ContainsRegex("Tarjeta +ID +K1 +K2 +K3 +K4 +K5 +K6 +K7 +K8 +Apagados"));
    EXPECT_THAT(table, ContainsRegex("\n *1 +1 +OK +OK +OK +OK +OK +OK +OK +OK +2/2 +confirmado"));
    // K4 is the relay that failed, and the four dashes after it are K5 to K8, never reached.
    // Checking the whole row in one expression ties the cells to their card.
    EXPECT_THAT(table, ContainsRegex("\n *2 +7 +OK +OK +OK +FALLO +— +— +— +— +1/2 "));
    EXPECT_THAT(table, ContainsRegex("\n *3 +12 +— +— +— +— +— +— +— +— +1/1 +confirmado"));
}

TEST_F(WalkReportPdf, AnApprovedEthernetWalkSaysSoAndShowsTheRetries) {
    WalkReport r = rtu_report({card(1, 3, "OOOO2OOO")});
    r.walk = WalkKind::ethernet;
    r.protocol = MODBUS_TCP;
    r.host = "127.0.0.1";
    r.port = 1502;
    r.timeout_ms = 1500;
    // Stopped, but after 4 whole cycles and with every relay confirmed, so it is approved. Zero
    // requested cycles is what the page words as "hasta detener".
    r.ending = WalkEnding::stopped;
    r.cycles = 4;
    r.cycles_requested = 0;
    const std::string pdf = saved(r);
    const std::string words = pdf_words(pdf);
    EXPECT_THAT(words, HasSubstr(" APROBADO "));
    // Needed beside the line above, because " APROBADO " is also found inside "NO APROBADO ".
    EXPECT_THAT(words, Not(HasSubstr("NO APROBADO")));
    EXPECT_THAT(words, HasSubstr("Ethernet · Salidas"));
    EXPECT_THAT(words, HasSubstr("Equipo 127.0.0.1:1502 · Modbus TCP · timeout 1500 ms"));
    EXPECT_THAT(words, HasSubstr("Ciclos completos 4 (hasta detener)"));
    EXPECT_THAT(words, HasSubstr("Prueba detenida por el usuario"));
    // K5 needed a second attempt.
    EXPECT_THAT(pdf_text(pdf), ContainsRegex("\n *1 +3 +OK +OK +OK +OK +OK +OK +OK +OK +2/2"));
    // The attempt count is a second line in K5's cell. The other seven cells have none, so (2)
    // stands alone on its line of text.
    EXPECT_THAT(pdf_text(pdf), ContainsRegex("\n +\\(2\\) *\n"));
}

TEST_F(WalkReportPdf, TheHeaderNamesTheTechnicianTheWorkOrderAndEachCardsSerial) {
    WalkReport r = silent_card_report();
    // Serials go by card id: 1 and 12 have one and id 7 does not, so the line expected below skips
    // it.
    r.fields = {"Ana Pérez", "OT-2291", {{1, "VQ-0001"}, {12, "VQ-0012"}}};
    const std::string pdf = saved(r);
    const std::string words = pdf_words(pdf);
    EXPECT_THAT(pdf_text(pdf),
                ContainsRegex("\n *Técnico +Ana Pérez +Orden de trabajo +OT-2291 *\n"));
    EXPECT_THAT(words, HasSubstr("Números de serie ID 1: VQ-0001 · ID 12: VQ-0012"));
    // Before the details of the walk: the ticket's own line comes first.
    EXPECT_LT(words.find("Técnico"), words.find("Inicio"));
}

TEST_F(WalkReportPdf, MarkupTypedInTheFieldsIsShownAsTyped) {
    WalkReport r = rtu_report({card(1, 3, "OOOOOOOO")});
    // The closing tags would end the table early if read as markup, %1 could be filled by a later
    // QString::arg, and &amp; would shrink to a bare ampersand if decoded. The 3 is the card's id.
    r.fields = {"<b>Ana</b> & %1", "</td></tr></table><h1>OT</h1>", {{3, "<i>VQ</i>&amp;"}}};
    const std::string pdf = saved(r);
    const std::string words = pdf_words(pdf);
    EXPECT_THAT(words, HasSubstr("Técnico <b>Ana</b> & %1"));
    EXPECT_THAT(words, HasSubstr("</td></tr></table><h1>OT</h1>"));
    EXPECT_THAT(pdf_text(pdf), ContainsRegex("Orden de trabajo +</td></tr></table><h1>OT</h1>"));
    // With a single card the label is in the singular and no ID is put before the serial.
    EXPECT_THAT(words, HasSubstr("Número de serie <i>VQ</i>&amp;"));
}

TEST_F(WalkReportPdf, AReportWithoutTheFieldsHasNoRowsForThem) {
    const std::string words = pdf_words(saved(silent_card_report()));
    EXPECT_THAT(words, Not(HasSubstr("Técnico")));
    // The lowercase word occurs in both the singular and the plural label, so one check rules out
    // both.
    EXPECT_THAT(words, Not(HasSubstr("serie")));
}

// Every number the report's JSON can hold is drawn as it is, the largest included.
TEST_F(WalkReportPdf, TheLargestCountsAndDurationAreDrawnWhole) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    WalkReport r = rtu_report({card(1, 3, "OOOOOOOO")});
    r.duration_ms = most;
    // One less than the requested count, so the two numbers can be told apart on the page. As
    // doubles both would round to 2^63.
    r.cycles = most - 1;
    r.cycles_requested = most;
    r.confirmed_writes = most;
    r.failed_attempts = 3'000'000'000;
    r.cards[0].switch_offs = r.cards[0].confirmed_switch_offs = most;
    r.ending = WalkEnding::stopped;
    const std::string words = pdf_words(saved(r));
    // 9223372036854775807 ms is 2562047788015 h and 775.807 s, that is 12 min 55.807 s, rounded to
    // 56. Adding half a second before dividing would overflow 64 bits.
    EXPECT_THAT(words, HasSubstr("Duración 2562047788015 h 12 min 56 s"));
    EXPECT_THAT(words, HasSubstr("Ciclos completos 9223372036854775806 de 9223372036854775807"));
    EXPECT_THAT(words, HasSubstr("Comandos confirmados 9223372036854775807"));
    EXPECT_THAT(words, HasSubstr("Intentos fallidos 3000000000"));
}

TEST_F(WalkReportPdf, AFullBusAndLongFailuresStillFitOnOnePage) {
    std::vector<CardOutcome> cards;
    // Every third row fails at K3, so both kinds of row share the full table. Row 31 is not a
    // multiple of 3 and is expected to start with OK.
    for (int row = 1; row <= CARD_COUNT; ++row) {
        cards.push_back(card(row, row, row % 3 ? "OOOOOOOO" : "OOF-----"));
    }
    WalkReport r = rtu_report(cards);
    // Twelve texts of over 300 characters each, far more than the space a full table leaves at
    // normal size.
    for (int i = 0; i < 12; ++i) {
        r.failures.push_back("Tarjeta " + std::to_string(i) + ": " + std::string(300, 'x'));
    }
    const std::string pdf = saved(r);
    EXPECT_EQ(pdf_info(pdf, "Pages"), "1");
    EXPECT_THAT(pdf_text(pdf), ContainsRegex("\n *31 +31 +OK"));
    // The last of the twelve failures has to be on the page too, at least its beginning.
    EXPECT_THAT(pdf_words(pdf), HasSubstr("Tarjeta 11: xxx"));
}

// The table's relay cells along one row of pixels: G green, R red, N grey; each run of a cell
// colour that is wide enough to be a cell counts once.
std::string cell_colours_along(const QImage& page, int y) {
    const auto near = [](QColor a, const char* b) {
        // Each channel may be off by up to 13, which allows for small shifts when the page is
        // turned into pixels.
        const QColor c(b);
        return std::abs(a.red() - c.red()) < 14 && std::abs(a.green() - c.green()) < 14 &&
               std::abs(a.blue() - c.blue()) < 14;
    };
    std::string runs;
    std::vector<int> widths;
    char current = 0;
    int width = 0;
    const auto close_run = [&] {
        // Runs narrower than 6 pixels are dropped, such as the strokes of coloured letters. The
        // colour and the width are added together, so both lists keep the same length.
        if (current != 0 && width >= 6) {
            runs += current;
            widths.push_back(width);
        }
        current = 0;
        width = 0;
    };
    // Where this line crosses the lettering in a cell, the cell breaks into several runs. The
    // count is then usually not eight and the whole line is discarded.
    for (int x = 0; x < page.width(); ++x) {
        const QColor pixel = page.pixelColor(x, y);
        const char kind = near(pixel, "#1E9E4A")   ? 'G'
                          : near(pixel, "#D62D2D") ? 'R'
                          : near(pixel, "#D9DEE7") ? 'N'
                                                   : 0;
        // A change of colour ends one run and starts the next. Pixels of no cell colour have kind
        // 0, so they separate cells but add no width.
        if (kind != current) {
            close_run();
            current = kind;
        }
        width += kind != 0 ? 1 : 0;
    }
    // Closes a run that goes on to the right edge, which no change of colour has ended.
    close_run();
    // Eight cells of one table are as wide as each other; the verdict's letters are not.
    if (widths.size() != static_cast<std::size_t>(RELAY_COUNT)) {
        return {};
    }
    const auto [narrow, wide] = std::minmax_element(widths.begin(), widths.end());
    // The widths may differ by a fifth of the widest: with 40 pixels, the narrowest must have at
    // least 32. Otherwise the eight runs are not taken for a table row.
    return *wide - *narrow <= *wide / 5 ? runs : std::string();
}

TEST_F(WalkReportPdf, EachRelayIsAGreenRedOrGreyCellInItsCardsRow) {
    // Three cards with different patterns, because two neighbours with the same colours would
    // count as one row below.
    const QImage page = pdf_first_page(saved(silent_card_report()), 100);
    ASSERT_FALSE(page.isNull());
    std::vector<std::string> rows;
    for (int y = 0; y < page.height(); ++y) {
        const std::string row = cell_colours_along(page, y);
        // A cell is many pixels high, so equal results in a row count once. Empty results are
        // skipped without being remembered, so lettering that interrupts a row does not split it
        // in two.
        if (!row.empty() && (rows.empty() || rows.back() != row)) {
            rows.push_back(row);
        }
    }
    // From top to bottom, which also checks that the cards keep their order.
    EXPECT_EQ(rows, (std::vector<std::string>{"GGGGGGGG", "GGGRNNNN", "NNNNNNNN"}));
}

TEST_F(WalkReportPdf, AFolderThatIsNotThereIsToldInSpanishAndNothingIsWritten) {
    const std::string missing = dir_.filePath(QStringLiteral("no-existe")).toStdString();
    try {
        // Calls the function directly, as the path lies outside the folder saved() writes to.
        report::save_walk_report_pdf(silent_card_report(), missing + "/informe.pdf");
        FAIL() << "saved into a folder that does not exist";
    } catch (const OsError& e) {
        EXPECT_THAT(e.message(), HasSubstr("No se pudo guardar " + missing + "/informe.pdf: "));
    }
    // The missing folder must not have been created either, nor a temporary file left beside it.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// ---- velquor-report-pdf, as velquor-cli runs it

class ReportPdfProgram : public WalkReportPdf {
  protected:
    // Runs the built program itself, so its arguments, exit code and both output streams are
    // tested as a caller meets them.
    ToolRun run(const QStringList& args, const QByteArray& input = {}) {
        return run_tool(QStringLiteral(VELQUOR_REPORT_PDF_PATH), args, input);
    }
    QString path(const char* name) { return dir_.filePath(QString::fromLatin1(name)); }
};

TEST_F(ReportPdfProgram, DrawsTheReportFromItsJsonReadFromAFileOrFromStandardInput) {
    const std::string json = walk_report_json(silent_card_report());
    QFile file(path("informe.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json.data(), static_cast<qint64>(json.size()));
    // Closing writes out what is still buffered. The program is another process and could
    // otherwise read an incomplete report.
    file.close();

    const ToolRun from_file = run({path("informe.json"), path("a.pdf")});
    ASSERT_EQ(from_file.exit_code, 0) << from_file;
    // A dash as the first argument makes the program read the report from standard input. The
    // second argument is the PDF to write.
    const ToolRun from_input =
        run({QStringLiteral("-"), path("b.pdf")}, QByteArray::fromStdString(json));
    ASSERT_EQ(from_input.exit_code, 0) << from_input;
    for (const char* pdf : {"a.pdf", "b.pdf"}) {
        EXPECT_THAT(pdf_words(path(pdf).toStdString()), HasSubstr("NO APROBADO"));
        EXPECT_THAT(pdf_text(path(pdf).toStdString()),
                    ContainsRegex("\n *2 +7 +OK +OK +OK +FALLO +— +— +— +—"));
    }
}

TEST_F(ReportPdfProgram, RefusesWhatIsNotAReportAndWritesNothing) {
    // Well-formed JSON that names another program. It is refused with exit code 1, and the output
    // file must not exist afterwards.
    const ToolRun r = run({QStringLiteral("-"), path("informe.pdf")}, "{\"program\": \"otro\"}");
    EXPECT_EQ(r.exit_code, 1) << r;
    EXPECT_THAT(r.err, HasSubstr("velquor-report-pdf: El informe no es valido: "));
    EXPECT_FALSE(QFile::exists(path("informe.pdf")));

    // One argument instead of two is wrong usage, with its own exit code 2 and a pointer to the
    // help.
    const ToolRun usage = run({path("solo-uno.json")});
    EXPECT_EQ(usage.exit_code, 2) << usage;
    EXPECT_THAT(usage.err, HasSubstr("velquor-report-pdf --help"));
}

// Under cron, systemd or sudo there is no runtime folder; Qt's English note about it, or any other
// of Qt's messages, must not reach the technician through velquor-cli, which passes the helper's
// error on.
TEST_F(ReportPdfProgram, WithoutARuntimeFolderItsOnlyWordsAreItsOwnSpanishLine) {
    const UnsetVariable no_runtime_folder("XDG_RUNTIME_DIR");
    const ToolRun refused = run({QStringLiteral("-"), path("informe.pdf")}, "[]");
    EXPECT_EQ(refused.exit_code, 1) << refused;
    // Compared whole, not searched for a part, so a single extra line from Qt would fail the test.
    EXPECT_EQ(refused.err, "velquor-report-pdf: El informe no es valido: no es un objeto JSON.\n");

    const std::string json = walk_report_json(silent_card_report());
    const ToolRun drawn =
        run({QStringLiteral("-"), path("a.pdf")}, QByteArray::fromStdString(json));
    EXPECT_EQ(drawn.exit_code, 0) << drawn;
    // A successful run says nothing at all, which covers the case where Qt really draws the page
    // without the runtime folder.
    EXPECT_EQ(drawn.err, "");
    EXPECT_EQ(drawn.out, "");
}

}  // namespace
}  // namespace velquor::testing
