// "Guardar registro…" in the context menu of both log panes: the file holds exactly the pane's
// lines in UTF-8, says in its first line when the pane's line limit had dropped older ones, and a
// file that cannot be written is told, never shown as saved. Also the names the window proposes
// for logs and reports, and where a report's JSON goes beside its PDF.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/kit/record_files.h"
#include "app/widgets/log_pane.h"
#include "app_fixture.h"
#include "procedures/events.h"
#include "tests/support/case_names.h"
#include "tests/support/small_filesystem.h"

namespace velquor::app::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One of the two log panes, and what goes with it.
struct Pane {
    std::string name;
    // Goes into the proposed file name, as in "velquor-rtu-2026-12-14-1530.txt".
    QString tab_word;
    // A function rather than a pointer: these constants are built before any test has made its
    // app, so the pane is looked up in the running app at each call.
    std::function<LogPane*(CommunicationTesterApp&)> pane;
    std::function<void(CommunicationTesterApp&, const QString&)> append;
    // An event whose whole text the pump writes to the pane as it is.
    std::function<Event(const std::string&)> log_event;
    std::function<QString(CommunicationTesterApp&)> status;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Pane& p) {
    return out << p.name;
}

// The lambdas capture nothing and take the app as an argument, so one constant serves every test,
// each with an app of its own.
const Pane RTU{
    "Rtu",
    QStringLiteral("rtu"),
    [](CommunicationTesterApp& app) { return probe(app.rtu).log; },
    [](CommunicationTesterApp& app, const QString& text) { TabProbe::append_log(app.rtu, text); },
    [](const std::string& text) { return Event(ev::Log{text}); },
    [](CommunicationTesterApp& app) { return probe(app.rtu).status_var.get(); }};
const Pane ETHERNET{
    "Ethernet",
    QStringLiteral("ethernet"),
    [](CommunicationTesterApp& app) { return probe(app.outputs).tcp_log; },
    [](CommunicationTesterApp& app, const QString& text) {
        TabProbe::append_tcp_log(app.outputs, text);
    },
    [](const std::string& text) { return Event(ev::TcpLog{text}); },
    [](CommunicationTesterApp& app) { return probe(app.outputs).tcp_status_var.get(); }};

class RecordLogTest : public AppTest, public ::testing::WithParamInterface<Pane> {
  protected:
    LogPane* pane() { return GetParam().pane(*app); }
    void append(const QString& text) { GetParam().append(*app, text); }
    QString status() { return GetParam().status(*app); }

    // Chooses "Guardar registro…" in the pane's context menu, as a right click shows it.
    void choose_save() {
        // The menu belongs to the caller and is not popped up; its actions are used directly, and
        // must be, before the pointer goes out of scope.
        const std::unique_ptr<QMenu> menu(pane()->create_context_menu(QPoint(5, 5)));
        QAction* save = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Guardar registro…")) {
                save = action;
            }
        }
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and fails again at its own checks of the file.
        ASSERT_NE(save, nullptr) << "no \"Guardar registro…\" in the log's context menu";
        // The tests look at the file, the dialogs and the status line straight after this call, so
        // the whole save has to be over when it returns.
        save->trigger();
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. A missing
    // file is recorded as a failure and read as no bytes.
    static QByteArray file_bytes(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no file at " << path.toStdString();
        return file.readAll();
    }

    static QStringList file_lines(const QString& path) {
        // Splitting "a\nb\n" gives "a", "b" and an empty string after the final break. That empty
        // string proves the break is there and is then taken off, so two lines come back as two.
        // An empty file comes back as no lines.
        QStringList lines = QString::fromUtf8(file_bytes(path)).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.last(), QString()) << "the last line ends in a line break";
        lines.removeLast();
        return lines;
    }

    // Made afresh for each test and removed with it, so a test that finds the folder empty or with
    // one file sees only its own work.
    QTemporaryDir dir;
};

TEST_P(RecordLogTest, TheMenuHoldsQtsOwnEntriesAndThenGuardarRegistro) {
    const std::unique_ptr<QMenu> menu(pane()->create_context_menu(QPoint(5, 5)));
    QStringList names;
    for (const QAction* action : menu->actions()) {
        // Qt's standard entries are looked for by object name, which does not change with the
        // language of the text they show.
        names << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    }
    // Qt names its own entries; they come in Spanish from Qt's catalogue (qt_translations).
    EXPECT_TRUE(names.contains(QStringLiteral("edit-copy"))) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("select-all"))) << names.join(u' ').toStdString();
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Guardar registro…"));
}

TEST_P(RecordLogTest, TheFileHoldsExactlyThePanesLinesInUtf8) {
    // Texts as cards and technicians give them: accents, a non-breaking space, a two-line entry.
    append(QStringLiteral("Secuencia iniciada en COM3; IDs: 1, 2; RS485 9600 8E1; pausa 0 ms."));
    append(QStringLiteral("Tarjeta 2, ID 7: sin respuesta · reintento 2/3 — señal débil"));
    // One entry with a line break inside takes two lines of the pane: four entries are appended
    // and five lines are expected.
    append(QStringLiteral("> STATUS\n< OK MASK=0x05\u00A0IO=OK"));
    append(QStringLiteral("Ciclo global 1 completado."));
    const QStringList shown = pane_lines(pane());
    ASSERT_EQ(shown.size(), 5);

    // Taken before the save, because the save adds its own announcement to the pane and the file
    // does not hold that line.
    const QStringList before = pane()->lines();
    // The fixture answers the file question with this path, so no real file dialog opens.
    save_answer = path("registro.txt");
    choose_save();

    EXPECT_TRUE(dialogs.empty());
    ASSERT_EQ(file_questions.size(), 1u);
    EXPECT_EQ(file_questions[0].title, QStringLiteral("Guardar registro"));
    EXPECT_EQ(file_questions[0].filter, QStringLiteral("Texto (*.txt)"));
    // "velquor-rtu-2026-12-14-1530.txt", in some folder.
    const QRegularExpression name(
        QStringLiteral("/velquor-%1-\\d{4}-\\d\\d-\\d\\d-\\d{4}\\.txt$").arg(GetParam().tab_word));
    // Only the end of the proposed path is matched: the folder is left open, and the date and time
    // come from the running clock, so only their digits' shape is checked.
    EXPECT_TRUE(name.match(file_questions[0].proposed).hasMatch())
        << file_questions[0].proposed.toStdString();

    const QStringList saved = file_lines(save_answer);
    EXPECT_THAT(saved, ElementsAreArray(before));
    ASSERT_EQ(saved.size(), 5);
    EXPECT_THAT(saved[1].toStdString(),
                HasSubstr("] Tarjeta 2, ID 7: sin respuesta · reintento 2/3 — señal débil"));
    EXPECT_THAT(saved[2].toStdString(), HasSubstr("] > STATUS"));
    // The second line of an entry has no time stamp of its own, and the reply keeps its
    // non-breaking space.
    EXPECT_EQ(saved[3], QStringLiteral("< OK MASK=0x05\u00A0IO=OK"));
    // The bytes C3 B1 and C3 A9 are ñ and é in UTF-8. The literal is cut in pieces because a hex
    // escape takes every hex digit that follows: "\xB1al" would read the "a" as part of the
    // number, and "\xA9bil" the "b".
    EXPECT_THAT(file_bytes(save_answer).toStdString(), HasSubstr("se\xC3\xB1"
                                                                 "al d\xC3\xA9"
                                                                 "bil"));
    EXPECT_EQ(status(),
              QStringLiteral("Registro guardado en %1").arg(QDir::toNativeSeparators(save_answer)));
}

// As a saved report is: the status line is overwritten by the next event, the log keeps where
// the lines up to here went.
TEST_P(RecordLogTest, TheSaveIsAnnouncedOnTheStatusLineAndInTheLog) {
    append(QStringLiteral("una linea"));
    save_answer = path("registro.txt");
    choose_save();
    const QString announced =
        QStringLiteral("Registro guardado en %1").arg(QDir::toNativeSeparators(save_answer));
    EXPECT_EQ(status(), announced);
    // The pane ends with the same sentence as the status line, so the path can still be read there
    // later.
    EXPECT_EQ(last_entry(pane()), announced);
    EXPECT_EQ(file_lines(save_answer).size(), 1) << "the announcement follows the save";
}

TEST_P(RecordLogTest, AfterTheTrimTheFirstLineSaysHowManyOlderLinesAreMissing) {
    for (int i = 1; i <= 650; ++i) {
        append(QStringLiteral("entrada %1").arg(i));
    }
    // 500 lines trim the oldest 100; 600 the next 100.
    ASSERT_EQ(pane_lines(pane()).size(), 450);
    const QStringList before = pane()->lines();
    save_answer = path("recortado.txt");
    choose_save();

    const QStringList saved = file_lines(save_answer);
    // The 450 lines of the pane and the notice before them.
    ASSERT_EQ(saved.size(), 451);
    EXPECT_EQ(saved[0],
              QStringLiteral("Registro incompleto: faltan las 200 lineas mas antiguas, que "
                             "la ventana ya habia descartado."));
    // The notice is an extra line in front; it does not take the place of a line the pane still
    // had.
    EXPECT_THAT(saved.mid(1), ElementsAreArray(before));
    EXPECT_TRUE(saved[1].endsWith(QStringLiteral("] entrada 201")));
    EXPECT_TRUE(saved.last().endsWith(QStringLiteral("] entrada 650")));
}

TEST_P(RecordLogTest, LinesThatOnePassDroppedBeforeShowingThemCountAsMissing) {
    for (int i = 1; i <= 5; ++i) {
        append(QStringLiteral("antes %1").arg(i));
    }
    // One pass of the pump brings 1200 lines at once: 1206 lines trim 800, the five shown and
    // the oldest 795 of the new ones, which were never shown.
    for (int i = 1; i <= 1200; ++i) {
        // Queued only: nothing reaches the pane until the events are processed below, so all 1200
        // arrive in the same pass.
        app->events.put(GetParam().log_event("en lote " + std::to_string(i)));
    }
    ShellProbe::process_events(*app);
    const QStringList shown = pane_lines(pane());
    // 5 + 1200 - 800 = 405 lines. The last 405 of the batch begin at 1200 - 405 + 1 = 796.
    ASSERT_EQ(shown.size(), 405);
    ASSERT_TRUE(shown.first().endsWith(QStringLiteral("] en lote 796")));

    save_answer = path("lote.txt");
    choose_save();
    const QStringList saved = file_lines(save_answer);
    ASSERT_EQ(saved.size(), 406);
    // The count covers the 795 lines that were dropped unseen as well as the five that had been on
    // screen; counting only what was removed from the view would give too low a number.
    EXPECT_THAT(saved[0].toStdString(), StartsWith("Registro incompleto: faltan las 800 lineas "));
    EXPECT_THAT(saved.mid(1), ElementsAreArray(shown));
}

TEST_P(RecordLogTest, AnEmptyPaneSavesAnEmptyFile) {
    save_answer = path("vacio.txt");
    choose_save();
    // An empty log still makes a file, and with nothing dropped there is no notice in it, so it
    // has no bytes at all.
    ASSERT_TRUE(QFile::exists(save_answer));
    EXPECT_TRUE(file_bytes(save_answer).isEmpty());
}

TEST_P(RecordLogTest, ACancelledQuestionWritesNothing) {
    append(QStringLiteral("una linea"));
    const QString before = status();
    // An empty answer stands for a question the user cancelled.
    save_answer.clear();
    choose_save();
    EXPECT_EQ(file_questions.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // Cancelling is not an error, so no dialog follows and the status line below stays as it was.
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(status(), before);
}

TEST_P(RecordLogTest, ANameThatCannotBeWrittenIsToldAndNotShownAsSaved) {
    append(QStringLiteral("una linea"));
    const QString before = status();
    // Two ways to fail: a folder that does not exist, and a name that is itself a folder.
    for (const QString& bad : {path("no-existe/registro.txt"), dir.path()}) {
        // Cleared on each round, so that the count of one below belongs to this name and not to
        // the one before.
        dialogs.clear();
        save_answer = bad;
        choose_save();
        ASSERT_EQ(dialogs.size(), 1u) << bad.toStdString();
        EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
        EXPECT_EQ(dialogs[0].title, QStringLiteral("Registro no guardado"));
        // Only the beginning is compared; the reason after the colon differs between the two
        // names.
        EXPECT_TRUE(dialogs[0].text.startsWith(
            QStringLiteral("No se pudo guardar %1: ").arg(QDir::toNativeSeparators(bad))))
            << dialogs[0].text.toStdString();
        EXPECT_EQ(status(), before);
    }
    // The save does not make the missing folder on its way to failing.
    EXPECT_FALSE(QFile::exists(path("no-existe")));
}

TEST_P(RecordLogTest, SavingAgainReplacesTheFileWhole) {
    // Both saves are answered with this same path, so the second one meets the first one's file.
    save_answer = path("registro.txt");
    for (int i = 1; i <= 300; ++i) {
        append(QStringLiteral("entrada larga %1").arg(i));
    }
    choose_save();
    ASSERT_EQ(file_lines(save_answer).size(), 300);
    for (int i = 301; i <= 520; ++i) {
        append(QStringLiteral("entrada larga %1").arg(i));
    }
    const QStringList before = pane()->lines();
    choose_save();
    const QStringList saved = file_lines(save_answer);
    // The first save's announcement is a line of the pane too: 300 + 1 + 220 = 521 lines, of which
    // the oldest 100 are dropped.
    EXPECT_THAT(saved[0].toStdString(), StartsWith("Registro incompleto: faltan las 100 "));
    // Comparing all the lines shows that nothing of the first file is left, neither at the start
    // nor after the new end.
    EXPECT_THAT(saved.mid(1), ElementsAreArray(before));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"registro.txt"})
        << "no temporary file is left beside it";
}

TEST_P(RecordLogTest, AFullDiskIsToldWithItsReasonAndTheOlderFileStaysWhole) {
    velquor::testing::SmallFilesystem disk(256 * 1024);
    VELQUOR_NEED_SMALL_FILESYSTEM(disk);
    save_answer = disk.qpath("registro.txt");
    append(QStringLiteral("la primera linea"));
    // This save finds room and leaves the older file that the second save must not damage.
    choose_save();
    ASSERT_TRUE(dialogs.empty());
    const QByteArray older = file_bytes(save_answer);
    // Filled only after the first save, which needed the room.
    ASSERT_TRUE(disk.fill());
    append(QStringLiteral("una linea mas"));
    // Read after the first save, so the failed one must leave this text standing and not announce
    // itself.
    const QString before = status();

    choose_save();
    // No dialog had opened up to here, so the single one comes from the second save.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Registro no guardado"));
    EXPECT_EQ(dialogs[0].text.toStdString(),
              "No se pudo guardar " + save_answer.toStdString() + ": No queda espacio en el disco");
    // Emptying the old file before writing the new one would lose it on a full disk; the bytes
    // must be the same as before.
    EXPECT_EQ(file_bytes(save_answer), older);
    EXPECT_EQ(disk.names(), QStringList{"registro.txt"});
    EXPECT_EQ(status(), before);
}

// Each RecordLogTest case runs twice, once for each pane, and the case names come from the
// parameter.
INSTANTIATE_TEST_SUITE_P(BothLogs, RecordLogTest, ::testing::Values(RTU, ETHERNET),
                         velquor::test::NamedCase());

// ---- the file's text on its own

TEST(LogFileText, AWholeLogIsItsLinesEachEndingInALineBreak) {
    // The second argument is the number of dropped lines; with 0 there is no notice in front. A
    // line without a time stamp is written as it stands.
    EXPECT_EQ(log_file_text({QStringLiteral("[10:00:00] uno"), QStringLiteral("dos")}, 0),
              QByteArray("[10:00:00] uno\ndos\n"));
    EXPECT_EQ(log_file_text({}, 0), QByteArray());
}

TEST(LogFileText, TheNameCarriesTheTabAndTheMinute) {
    // The 59 seconds are cut off, not rounded up: 15:30:59 gives 1530.
    const QDateTime at(QDate(2026, 12, 14), QTime(15, 30, 59));
    EXPECT_EQ(log_file_name(QStringLiteral("rtu"), at),
              QStringLiteral("velquor-rtu-2026-12-14-1530.txt"));
    EXPECT_EQ(log_file_name(QStringLiteral("ethernet"), at),
              QStringLiteral("velquor-ethernet-2026-12-14-1530.txt"));
}

// ---- the names

struct Chosen {
    std::string name;
    QString chosen;
    // What the chosen name becomes: unchanged if it ends in .pdf in either case, otherwise with
    // .pdf added at the end.
    QString pdf;
    QString json;
};

std::ostream& operator<<(std::ostream& out, const Chosen& c) {
    return out << c.name;
}

class ReportPaths : public ::testing::TestWithParam<Chosen> {};

TEST_P(ReportPaths, TheJsonGoesBesideThePdfAndNeverTakesItsName) {
    const Chosen& c = GetParam();
    EXPECT_EQ(report_pdf_path(c.chosen), c.pdf);
    // The JSON path is made from the finished PDF path, not from the name as chosen.
    // "informe.json" first becomes "informe.json.pdf", and replacing only that last extension
    // gives "informe.json.json", so the two files cannot share a name.
    EXPECT_EQ(report_json_path(report_pdf_path(c.chosen)), c.json);
}

// The dotted cases keep the rule to the last extension of the file name: "tarjeta.v2.pdf" keeps
// its ".v2", and the dot in the folder "a.b" is not taken for the start of an extension.
INSTANTIATE_TEST_SUITE_P(
    Names, ReportPaths,
    ::testing::Values(
        Chosen{"APdfName", "/tmp/a/linea-3.pdf", "/tmp/a/linea-3.pdf", "/tmp/a/linea-3.json"},
        Chosen{"UpperCase", "/tmp/a/LINEA.PDF", "/tmp/a/LINEA.PDF", "/tmp/a/LINEA.json"},
        Chosen{"NoExtension", "/tmp/a/informe", "/tmp/a/informe.pdf", "/tmp/a/informe.json"},
        Chosen{"AJsonName", "/tmp/a/informe.json", "/tmp/a/informe.json.pdf",
               "/tmp/a/informe.json.json"},
        Chosen{"DotsInTheName", "/tmp/a/tarjeta.v2.pdf", "/tmp/a/tarjeta.v2.pdf",
               "/tmp/a/tarjeta.v2.json"},
        Chosen{"ADottedFolder", "/tmp/a.b/informe", "/tmp/a.b/informe.pdf",
               "/tmp/a.b/informe.json"}),
    velquor::test::NamedCase());

TEST(ReportFileName, NamesTheWalkAndTheMinuteItStartedAsItsClockShowedIt) {
    WalkReport report;
    report.walk = WalkKind::ethernet;
    // The offset is not applied: the name shows 15:30, the local time written in the text, and not
    // 14:30 in UTC.
    report.started_at = "2026-12-14T15:30:12+01:00";
    EXPECT_EQ(report_file_name(report),
              QStringLiteral("velquor-informe-ethernet-2026-12-14-1530.pdf"));
    report.walk = WalkKind::rtu;
    // In UTC this moment is already 04:59 on the 15th; the name keeps the 14th and 23:59, and
    // again drops the seconds.
    report.started_at = "2026-12-14T23:59:59-05:00";
    EXPECT_EQ(report_file_name(report), QStringLiteral("velquor-informe-rtu-2026-12-14-2359.pdf"));
}

}  // namespace
}  // namespace velquor::app::testing
