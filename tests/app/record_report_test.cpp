// "Guardar informe…" of both walks: a walk against simulated cards (the RTU bus on a
// pseudo-terminal, the Ethernet card on loopback) with one card going silent, then the report the
// technician saves: a one-page PDF whose table and verdict a reader sees, and the JSON beside it
// that says which relays were confirmed. The button rests until a walk has ended and while one
// runs, and a report that cannot be saved is told, never shown as saved.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/kit/record_files.h"
#include "app/widgets/widget_state.h"
#include "outputs_cards_fixture.h"
#include "simulated_bus_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/pdf_reader.h"
#include "tests/support/small_filesystem.h"

namespace velquor::app::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velquor::testing::pdf_info;
using velquor::testing::pdf_text;
using velquor::testing::pdf_words;

// A missing or broken file is recorded as a failure and gives an empty object. Its values then
// read as empty text, 0 or false, so the caller's checks fail without a crash.
QJsonObject read_json(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no report at " << path.toStdString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
    return document.object();
}

// K1..K8 of one card of the report as one word: O confirmed, F written and not confirmed, -
// never written.
std::string relay_word(const QJsonObject& card) {
    std::string word;
    for (const auto& relay : card["relays"].toArray()) {
        const QJsonObject r = relay.toObject();
        // Confirmed is looked at first, so a relay that needed several writes and was confirmed in
        // the end is still O. A card with K1 and K2 confirmed, K3 written in vain and the rest
        // untouched reads "OOF-----".
        word += r["confirmed"].toBool() ? 'O' : r["writes"].toInt() > 0 ? 'F' : '-';
    }
    return word;
}

// ---- the RTU walk

class RtuReportTest : public SimulatedBusTest {
  protected:
    void SetUp() override {
        // The bus and its two cards are there before the app is made on it. The walk's list needs
        // both too, and one added card is enough for the tests to find IDs 1 and 2 in the report.
        bus.add_card({.slave_id = 1});
        bus.add_card({.slave_id = 2});
        make_app_on_bus();
        app->rtu.add_rtu_card();
        // No pause and no repetition: the walk runs through once and ends by itself, which lets a
        // test simply wait for it. Tests that need another course set these again.
        probe(app->rtu).pause_var.set(QStringLiteral("0"));
        probe(app->rtu).repeat_var.set(false);
    }

    // Card 2 answers up to its K2, then nothing more.
    void silence_card_2_after_its_k2() {
        // The trace sees each exchange with its reply. In a Modbus RTU write of several coils
        // (function 0x0F), byte 0 is the slave ID and byte 7 the first byte of coil values, where
        // 0x02 is bit 1, K2. The size is checked first so that byte 7 exists.
        bus.set_trace([this](const sim::BusExchange& exchange) {
            const Bytes& f = exchange.request;
            if (f.size() >= 8 && f[0] == 2 && f[1] == 0x0F && f[7] == 0x02 && exchange.reply) {
                // Set only once the write of K2 has had its reply, so K2 counts as confirmed and
                // K3 is the first relay to meet silence.
                bus.set_card_faults(2, {.silent = true});
            }
        });
    }

    QPushButton* report_button() { return probe(app->rtu).report_button; }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Where the tests save. It starts empty, so each file found in it was written by the test's
    // own report.
    QTemporaryDir dir;
};

TEST_F(RtuReportTest, ACardGoingSilentGivesAPdfAndAJsonOfWhatWasConfirmed) {
    silence_card_2_after_its_k2();
    EXPECT_EQ(enabling_state(report_button()), "disabled") << "no walk has ended yet";
    EXPECT_EQ(report_button()->text(), QStringLiteral("Guardar informe…"));
    app->rtu.start_sequence();
    // The start returns while the walk is still under way; that is what makes the check of the
    // locked button below possible.
    ASSERT_TRUE(probe(app->rtu).sequence_running);
    EXPECT_EQ(enabling_state(report_button()), "disabled") << "a walk runs";
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    // A walk that failed can be reported as well: the button opens when the walk ends, however it
    // ended.
    ASSERT_EQ(enabling_state(report_button()), "normal");
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "nothing is written unless asked";

    // Set before the click, because the questions are answered from the fixture while the click is
    // being handled.
    save_answer = path("linea-3.pdf");
    report_button()->click();

    // The text after << is evaluated only if the check fails, so dialogs[0] is not touched when
    // the list is empty.
    EXPECT_TRUE(dialogs.empty()) << dialogs[0].text.toStdString();
    ASSERT_EQ(file_questions.size(), 1u);
    EXPECT_EQ(file_questions[0].title, QStringLiteral("Guardar informe"));
    EXPECT_EQ(file_questions[0].filter, QStringLiteral("Informe PDF (*.pdf)"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/velquor-informe-rtu-\\d{4}-\\d\\d-\\d\\d-\\d{4}"
                                                  "\\.pdf$"))
                    .match(file_questions[0].proposed)
                    .hasMatch())
        << file_questions[0].proposed.toStdString();
    // QDir lists by name, so the JSON comes before the PDF.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"linea-3.json", "linea-3.pdf"}));

    const std::string pdf = save_answer.toStdString();
    EXPECT_EQ(pdf_info(pdf, "Pages"), "1");
    EXPECT_THAT(pdf_words(pdf), HasSubstr("NO APROBADO"));
    const std::string table = pdf_text(pdf);
    EXPECT_THAT(table, ContainsRegex("Tarjeta +ID +K1 +K2 +K3 +K4 +K5 +K6 +K7 +K8"));
    // One row of the table: the card's place, its ID and K1 to K8. The " +" between the columns
    // accepts any number of blanks, so the widths may change without breaking the test.
    EXPECT_THAT(table, ContainsRegex("\n *1 +1 +OK +OK +OK +OK +OK +OK +OK +OK "));
    // K1 and K2 confirmed, K3 failed, and a dash for each of the five relays that the walk did not
    // reach.
    EXPECT_THAT(table, ContainsRegex("\n *2 +2 +OK +OK +FALLO +— +— +— +— +— "));

    const QJsonObject json = read_json(path("linea-3.json"));
    EXPECT_EQ(json["verdict"].toString(), "NO APROBADO");
    EXPECT_EQ(json["walk"].toString(), "rtu");
    EXPECT_EQ(json["ending"].toString(), "failed");
    EXPECT_EQ(json["serial_port"].toString().toStdString(), bus.port_path());
    EXPECT_EQ(json["baud_rate"].toInt(), 9600);
    // Card 2 is still silent when the walk ends, so it cannot confirm that its relays went off,
    // and that is enough for the whole walk to be not confirmed.
    EXPECT_EQ(json["final_switch_off"].toString(), "not_confirmed");
    // Relays are counted from 1 and bits from 0, so K3 is bit 2.
    EXPECT_EQ(json["failures"].toArray(),
              QJsonArray{"Secuencia detenida: Tarjeta 2, K3/bit 2 fallo tres veces."});
    const QJsonArray cards = json["cards"].toArray();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(relay_word(cards[0].toObject()), "OOOOOOOO");
    // The same result as the PDF's second row, here read from the data: a relay that failed is
    // told apart from one that was not tried.
    EXPECT_EQ(relay_word(cards[1].toObject()), "OOF-----");
    EXPECT_EQ(cards[1].toObject()["id"].toInt(), 2);
    // Index 2 is K3. The three attempts agree with "tres veces" in the failure text.
    EXPECT_EQ(cards[1].toObject()["relays"].toArray()[2].toObject()["attempts"].toInt(), 3);
    EXPECT_EQ(cards[1].toObject()["final_switch_off"].toString(), "not_confirmed");

    // Both paths go in with one call of arg(), which replaces the two places in a single pass; a
    // percent sign and digit inside the first path would not be taken for the second place.
    const QString said = QStringLiteral("Informe guardado en %1 y %2: NO APROBADO.")
                             .arg(save_answer, path("linea-3.json"));
    EXPECT_EQ(probe(app->rtu).status_var.get(), said);
    EXPECT_EQ(last_entry(probe(app->rtu).log), said);
}

TEST_F(RtuReportTest, ASecondWalkLocksTheButtonUntilItEndsAndItsReportReplacesTheFirst) {
    // Off for the first walk and on for the second, so the value found in the JSON must come from
    // the second.
    probe(app->rtu).turn_off_var.set(false);
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    ASSERT_EQ(enabling_state(report_button()), "normal");

    // A minute after each relay holds the walk at K1 of card 1, so the stop below always falls at
    // the same point.
    probe(app->rtu).pause_var.set(QStringLiteral("60000"));
    probe(app->rtu).repeat_var.set(true);
    probe(app->rtu).turn_off_var.set(true);
    // The writes of the first walk stay in the list, so those of the second are counted from here.
    const std::size_t first_walk = writes().size();
    app->rtu.start_sequence();
    ASSERT_TRUE(probe(app->rtu).sequence_running);
    EXPECT_EQ(enabling_state(report_button()), "disabled");
    save_answer = path("durante.pdf");
    // Calls the method directly, past the locked button: the method itself must refuse while a
    // walk runs, and before it asks for a file.
    app->rtu.save_walk_report();  // as a click would, had the button let it through
    EXPECT_TRUE(file_questions.empty()) << "no report while a walk runs";
    // Both cards off, then K1 of card 1, and the long pause after it.
    const bool at_k1 = wait_until([&] { return writes().size() >= first_walk + 3; }, 5000);
    app->rtu.stop_sequence();
    ASSERT_TRUE(at_k1);
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    ASSERT_EQ(enabling_state(report_button()), "normal");

    save_answer = path("segunda.pdf");
    report_button()->click();
    const QJsonObject json = read_json(path("segunda.json"));
    EXPECT_EQ(json["ending"].toString(), "stopped");
    // A walk set to repeat has no fixed number of cycles, which the report gives as 0.
    EXPECT_EQ(json["cycles_requested"].toInt(), 0);
    EXPECT_TRUE(json["turn_off_on_stop"].toBool());
    // Both cards answer in this test, so the switch-off made on stopping is confirmed, although
    // the walk itself was cut short.
    EXPECT_EQ(json["final_switch_off"].toString(), "confirmed");
    // Stopped within its first cycle: nothing proves the relays it never reached.
    EXPECT_EQ(json["verdict"].toString(), "NO APROBADO");
    // The switch-offs at the start and at the end do not count as relay writes: only K1 is marked,
    // and K2 to K8 stay as not written.
    EXPECT_EQ(relay_word(json["cards"].toArray()[0].toObject()), "O-------");
    // The call made during the walk left no file under the name it would have been given.
    EXPECT_FALSE(QFile::exists(path("durante.pdf")));
}

TEST_F(RtuReportTest, AWholeWalkIsAprobadoAndANameWithoutExtensionGetsOne) {
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    // No extension is given; both names are built from "informe".
    save_answer = path("informe");
    report_button()->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"informe.json", "informe.pdf"}));
    EXPECT_EQ(read_json(path("informe.json"))["verdict"].toString(), "APROBADO");
    // "NO APROBADO" contains this text too, with its blank in front, so the check after it is
    // needed to tell the two verdicts apart.
    EXPECT_THAT(pdf_words(path("informe.pdf").toStdString()), HasSubstr(" APROBADO "));
    EXPECT_THAT(pdf_words(path("informe.pdf").toStdString()),
                ::testing::Not(HasSubstr("NO APROBADO")));
}

TEST_F(RtuReportTest, ACancelledQuestionWritesNothing) {
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    // Compared at the end: cancelling must leave the status line as the walk left it.
    const QString before = probe(app->rtu).status_var.get();
    save_answer.clear();
    report_button()->click();
    EXPECT_EQ(file_questions.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(probe(app->rtu).status_var.get(), before);
    // The walk's result is kept after a cancelled question, so the technician can press the button
    // again.
    EXPECT_EQ(enabling_state(report_button()), "normal") << "it can still be saved";
}

// Who and what for: asked before the file, for the walk's cards, and written in the PDF's header
// and the JSON as typed (the blanks around them gone); the next report asks afresh.
TEST_F(RtuReportTest, TheTechnicianTheWorkOrderAndTheSerialsGoInBothFiles) {
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    // The serials are paired with card IDs. The signs <, > and & are there on purpose: text placed
    // unescaped in markup would lose or change them, and both files must show them as typed.
    report_fields_answer =
        ReportFieldsInput{" Ana Pérez ", "OT-<4471>", {{1, "SN-0001"}, {2, "SN & 0002"}}};
    save_answer = path("firmado.pdf");
    report_button()->click();

    EXPECT_TRUE(dialogs.empty()) << dialogs[0].text.toStdString();
    ASSERT_EQ(report_field_questions.size(), 1u);
    EXPECT_EQ(report_field_questions[0].first, QStringLiteral("Datos del informe"));
    // The form is asked with the IDs of the walk's cards, in their order, so that each gets its
    // own serial.
    EXPECT_THAT(report_field_questions[0].second, ElementsAre(1, 2));
    const QJsonObject json = read_json(path("firmado.json"));
    EXPECT_EQ(json["operator"].toString(), QStringLiteral("Ana Pérez"));
    EXPECT_EQ(json["work_order"].toString(), QStringLiteral("OT-<4471>"));
    const QJsonArray cards = json["cards"].toArray();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toObject()["serial"].toString(), QStringLiteral("SN-0001"));
    EXPECT_EQ(cards[1].toObject()["serial"].toString(), QStringLiteral("SN & 0002"));
    // The PDF is checked as well as the JSON, since each could drop or alter a field on its own.
    const std::string words = pdf_words(path("firmado.pdf").toStdString());
    EXPECT_THAT(words, HasSubstr("Ana Pérez"));
    EXPECT_THAT(words, HasSubstr("OT-<4471>"));
    EXPECT_THAT(words, HasSubstr("ID 1: SN-0001"));
    EXPECT_THAT(words, HasSubstr("ID 2: SN & 0002"));

    // Nothing is remembered: the form asks again, and a report saved with it empty names nobody.
    report_fields_answer = ReportFieldsInput{};
    save_answer = path("sin-datos.pdf");
    report_button()->click();
    // The second report of the same walk asks its own question instead of using the first answers
    // again.
    EXPECT_EQ(report_field_questions.size(), 2u);
    const QJsonObject plain = read_json(path("sin-datos.json"));
    // An empty field is written as null and not as empty text. The key itself has to be there,
    // because a missing key is undefined in Qt and isNull() would be false.
    EXPECT_TRUE(plain["operator"].isNull());
    EXPECT_TRUE(plain["cards"].toArray()[0].toObject()["serial"].isNull());
}

TEST_F(RtuReportTest, ACancelledFormOrARefusedFieldWritesNothing) {
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    save_answer = path("informe.pdf");
    // No value at all stands for a cancelled form.
    report_fields_answer.reset();
    report_button()->click();
    EXPECT_TRUE(file_questions.empty()) << "a cancelled form asks for no file";
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // Blanks around a name are removed, but a line break inside it is refused.
    report_fields_answer = ReportFieldsInput{"Ana\nPérez", "", {}};
    report_button()->click();
    // The fields are checked before the file question, so the technician does not choose a name
    // for a report that cannot be made.
    EXPECT_TRUE(file_questions.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // The list was not cleared after the cancelled form, so a count of one also shows that
    // cancelling opened no dialog.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Datos del informe"));
    EXPECT_EQ(enabling_state(report_button()), "normal") << "it can still be saved";
}

// A report that cannot be saved whole: what the technician is told, and that neither file is left
// behind to pass for it.
struct Unsaveable {
    std::string name;
    const char* chosen;      // in the test's folder
    const char* in_the_way;  // a folder made there first, or nullptr
    const char* says;        // the error's beginning; "{dir}" is the test's folder
};

std::ostream& operator<<(std::ostream& out, const Unsaveable& u) {
    return out << u.name;
}

// Takes the two cards and the quick walk from RtuReportTest and adds only the parameter.
class RtuReportUnsaveable : public RtuReportTest,
                            public ::testing::WithParamInterface<Unsaveable> {};

TEST_P(RtuReportUnsaveable, IsToldAndLeavesNeitherFile) {
    const Unsaveable& u = GetParam();
    if (u.in_the_way != nullptr) {
        // A folder with the name of the PDF or of the JSON, made before the save so that the file
        // cannot take that name.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8(u.in_the_way)));
    }
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    const QString before = probe(app->rtu).status_var.get();
    save_answer = path(u.chosen);
    // The walk has ended well; only the saving can go wrong here.
    report_button()->click();

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Informe no guardado"));
    // The temporary folder's path is known only at run time, so it is put in the place of the mark
    // now.
    const QString says = QString::fromUtf8(u.says).replace(QStringLiteral("{dir}"), dir.path());
    EXPECT_TRUE(dialogs[0].text.startsWith(says)) << dialogs[0].text.toStdString();
    // Only files are listed, so the folder in the way does not count. When the JSON is the one
    // that cannot be written, the PDF must not stay behind alone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(probe(app->rtu).status_var.get(), before);
}

// The message names the file that could not be written: in the last case that is the JSON, though
// the technician chose the PDF's name.
INSTANTIATE_TEST_SUITE_P(
    Reports, RtuReportUnsaveable,
    ::testing::Values(
        Unsaveable{"AFolderThatIsNotThere", "no-existe/informe.pdf", nullptr,
                   "No se pudo guardar {dir}/no-existe/informe.pdf: La carpeta {dir}/no-existe "
                   "no existe."},
        Unsaveable{"APdfNameThatIsAFolder", "informe.pdf", "informe.pdf",
                   "No se pudo guardar {dir}/informe.pdf: {dir}/informe.pdf es una carpeta"},
        Unsaveable{"AJsonNameThatIsAFolder", "informe.pdf", "informe.json",
                   "No se pudo guardar {dir}/informe.json: {dir}/informe.json es una carpeta"}),
    velquor::test::NamedCase());

// A disk that cannot take the report: told with the disk's reason, never announced, and the older
// report of that name (its PDF and its JSON) left as it was.
struct DiskRoom {
    std::string name;
    // Handed to the disk's fill() as the room to leave: 0, or 3 * 4096 = 12288 bytes.
    std::int64_t free_bytes;
};

std::ostream& operator<<(std::ostream& out, const DiskRoom& d) {
    return out << d.name;
}

class RtuReportOnAFullDisk : public RtuReportTest,
                             public ::testing::WithParamInterface<DiskRoom> {};

TEST_P(RtuReportOnAFullDisk, IsToldWithTheReasonAndTheOlderReportStaysWhole) {
    velquor::testing::SmallFilesystem disk(1024 * 1024);
    VELQUOR_NEED_SMALL_FILESYSTEM(disk);
    // Not a real PDF: the old files are only compared byte by byte, so short known texts will do.
    const QByteArray older_pdf("%PDF el informe de ayer");
    const QByteArray older_json("{\"el informe\": \"de ayer\"}");
    for (const auto& [name, bytes] :
         {std::pair{"informe.pdf", older_pdf}, std::pair{"informe.json", older_json}}) {
        // The file closes at the end of each round, so its bytes are written out before the disk
        // is filled.
        QFile file(disk.qpath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    const QString before = probe(app->rtu).status_var.get();
    // Filled after the older report is in place, since that needs room too, and just before the
    // save under test.
    ASSERT_TRUE(disk.fill(GetParam().free_bytes));

    save_answer = disk.qpath("informe.pdf");
    report_button()->click();

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Informe no guardado"));
    // The text is compared whole, reason included, and it names the PDF whether the disk is full
    // or has a few pages left.
    EXPECT_EQ(dialogs[0].text.toStdString(),
              "No se pudo guardar " + save_answer.toStdString() + ": No queda espacio en el disco");
    // Both older files are checked: a new PDF beside yesterday's JSON would be a pair that does
    // not belong together.
    EXPECT_EQ(velquor::testing::file_bytes(disk.qpath("informe.pdf")), older_pdf);
    EXPECT_EQ(velquor::testing::file_bytes(disk.qpath("informe.json")), older_json);
    // Nothing else is left on the disk, such as a half-written file under another name.
    EXPECT_EQ(disk.names(), (QStringList{"informe.json", "informe.pdf"}));
    EXPECT_EQ(probe(app->rtu).status_var.get(), before);
    // The status line could have been overwritten since, so the log is searched too for a save
    // that did not happen.
    EXPECT_THAT(probe(app->rtu).log->lines().join(QLatin1Char('\n')).toStdString(),
                ::testing::Not(HasSubstr("Informe guardado")));
}

// Full to the brim, and with a few pages left: less than the page takes.
INSTANTIATE_TEST_SUITE_P(Disks, RtuReportOnAFullDisk,
                         ::testing::Values(DiskRoom{"Full", 0},
                                           DiskRoom{"AFewPagesFree", 3 * 4096}),
                         velquor::test::NamedCase());

// ---- the Ethernet walk

class EthernetReportTest : public OutputsCardsTest {
  protected:
    QPushButton* report_button() { return probe(tab()).tcp_report_button; }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
};

TEST_F(EthernetReportTest, ACardGoingSilentAtK4GivesAPdfAndAJsonOfWhatWasConfirmed) {
    // With false the card speaks Modbus TCP, as the report's protocol says below; with true it
    // speaks the text protocol.
    RelayCard card(false);
    // From the write of K4 on, the card answers nothing at all.
    auto silent = std::make_shared<std::atomic<bool>>(false);
    // The condition is asked for each request. The flag is shared with the lambda, which keeps it
    // alive, and is atomic so that it may be used from another thread. Once set it stays set, so
    // later requests go unanswered too.
    card.modbus_card().set_faults(
        {.delivery = {.silent = true}, .when = [silent](const Bytes& adu) {
             // A Modbus TCP request has a header of 7 bytes, so the function code is byte 7 and
             // the first byte of coil values is byte 13, where 0x08 is bit 3, K4. The flag is set
             // before it is read, so the write of K4 itself already gets no answer and K3 is the
             // last relay confirmed.
             if (adu.size() >= 14 && adu[7] == 0x0F && adu[13] == 0x08) {
                 silent->store(true);
             }
             return silent->load();
         }});
    // A short wait in milliseconds, so that the tries on the silent card are soon over; the report
    // must show the same 300.
    aim_at(card, QStringLiteral("300"));
    probe(tab()).tcp_pause_var.set(QStringLiteral("0"));
    probe(tab()).tcp_repeat_var.set(false);
    EXPECT_EQ(enabling_state(report_button()), "disabled") << "no walk has ended yet";
    tab().start_tcp_sequence();
    ASSERT_TRUE(probe(tab()).tcp_sequence_running);
    EXPECT_EQ(enabling_state(report_button()), "disabled") << "a walk runs";
    ASSERT_TRUE(walk_ended());
    ASSERT_EQ(enabling_state(report_button()), "normal");

    save_answer = path("tarjeta-9.pdf");
    report_button()->click();
    EXPECT_TRUE(dialogs.empty()) << dialogs[0].text.toStdString();
    ASSERT_EQ(file_questions.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/velquor-informe-ethernet-\\d{4}-\\d\\d-\\d\\d-"
                                                  "\\d{4}\\.pdf$"))
                    .match(file_questions[0].proposed)
                    .hasMatch())
        << file_questions[0].proposed.toStdString();

    const std::string pdf = save_answer.toStdString();
    EXPECT_EQ(pdf_info(pdf, "Pages"), "1");
    EXPECT_THAT(pdf_words(pdf), HasSubstr("NO APROBADO"));
    // Three relays confirmed, K4 failed, and a dash for each of the four after it.
    EXPECT_THAT(pdf_text(pdf), ContainsRegex("\n *1 +1 +OK +OK +OK +FALLO +— +— +— +— "));

    const QJsonObject json = read_json(path("tarjeta-9.json"));
    EXPECT_EQ(json["verdict"].toString(), "NO APROBADO");
    EXPECT_EQ(json["walk"].toString(), "ethernet");
    EXPECT_EQ(json["protocol"].toString(), "Modbus TCP");
    // The address in the report is the one the simulated card really listens on, not a fixed
    // value.
    EXPECT_EQ(json["host"].toString().toStdString(), card.server().host());
    EXPECT_EQ(json["port"].toInt(), card.server().port());
    EXPECT_EQ(json["timeout_ms"].toInt(), 300);
    EXPECT_EQ(json["ending"].toString(), "failed");
    // The card stays silent after K4, so switching its relays off cannot be confirmed either.
    EXPECT_EQ(json["final_switch_off"].toString(), "not_confirmed");
    const QJsonObject only = json["cards"].toArray().at(0).toObject();
    EXPECT_EQ(only["id"].toInt(), 1);  // the unit ID
    EXPECT_EQ(relay_word(only), "OOOF----");
    // Index 3 is K4, tried three times before the walk gave up.
    EXPECT_EQ(only["relays"].toArray()[3].toObject()["attempts"].toInt(), 3);

    const QString said = QStringLiteral("Informe guardado en %1 y %2: NO APROBADO.")
                             .arg(save_answer, path("tarjeta-9.json"));
    EXPECT_EQ(probe(tab()).tcp_status_var.get(), said);
    // The Ethernet walk announces its report in its own pane, with the same sentence as on its
    // status line.
    EXPECT_EQ(last_entry(probe(tab()).tcp_log), said);
}

TEST_F(EthernetReportTest, AWholeWalkOverTheTextProtocolIsAprobadoWithNoCardId) {
    RelayCard card(true);
    aim_at(card);
    probe(tab()).tcp_pause_var.set(QStringLiteral("0"));
    probe(tab()).tcp_repeat_var.set(false);
    tab().start_tcp_sequence();
    ASSERT_TRUE(walk_ended());
    save_answer = path("texto.pdf");
    report_button()->click();
    const QJsonObject json = read_json(path("texto.json"));
    EXPECT_EQ(json["verdict"].toString(), "APROBADO");
    EXPECT_EQ(json["protocol"].toString(), "TCP de texto");
    EXPECT_EQ(json["ending"].toString(), "completed");
    const QJsonObject only = json["cards"].toArray().at(0).toObject();
    // The text protocol has no unit ID, so the report says null and does not make up a number.
    EXPECT_TRUE(only["id"].isNull());
    // The relays are reported one by one here as well, and all eight must be confirmed for the
    // walk to be approved.
    EXPECT_EQ(relay_word(only), "OOOOOOOO");
    EXPECT_THAT(pdf_words(save_answer.toStdString()), HasSubstr(" APROBADO "));
}

}  // namespace
}  // namespace velquor::app::testing
