// The "Tráfico" views: closed at first with nothing attached to their taps, bounded however many
// frames come, frozen while the technician reads, saved as the logs are.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdint>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/kit/traffic_view.h"
#include "app/widgets/log_pane.h"
#include "app_fixture.h"
#include "common/frame_trace.h"
#include "rtu/frames.h"

namespace velquor::app::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The RTU view hangs on the RTU tab, the Ethernet one on the outputs tab.
TrafficView* rtu_view(CommunicationTesterApp& app) {
    return probe(app.rtu).traffic_view;
}
TrafficView* ethernet_view(CommunicationTesterApp& app) {
    return probe(app.outputs).traffic_view;
}

// Every widget of every tab that would be on screen once its tab is the current one.
QSet<QWidget*> shown_widgets(const CommunicationTesterApp& app) {
    QSet<QWidget*> shown;
    for (QWidget* content : app.tab_contents) {
        for (QWidget* widget : content->findChildren<QWidget*>()) {
            // Visibility is asked relative to the tab's content, so widgets of tabs that are not
            // current count too, while those inside a closed view do not.
            if (widget->isVisibleTo(content)) {
                shown.insert(widget);
            }
        }
    }
    return shown;
}

// The request that writes `mask` to card `id`, as a link reports it.
void report_write(const FrameTap& tap, int id, int mask) {
    // The mask has to fit one byte, since the cast drops anything above 255; callers pass 0 to
    // 255.
    const Bytes request = rtu::build_write_relay_mask_request(id, static_cast<std::uint8_t>(mask));
    tap.report(FrameLink::rtu, FrameKind::sent, request);
}

// A frame's line without its time of day ("[10:42:07.318] ").
QString untimed(const QString& line) {
    return line.mid(15);
}

using TrafficViewTest = AppTest;

// Compares the set of shown widgets before opening, while open and after closing, and reports a
// frame in each closed state to see that it leaves no line.
TEST_F(TrafficViewTest, ClosedAtStartAndClosedAgainTheWindowShowsTheSameWidgetsAndRecordsNothing) {
    const QSet<QWidget*> at_start = shown_widgets(*app);
    for (TrafficView* view : {rtu_view(*app), ethernet_view(*app)}) {
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->toggle->isVisibleTo(view->parentWidget()));
        EXPECT_FALSE(view->toggle->isChecked());
        EXPECT_FALSE(view->body->isVisibleTo(view));
    }
    EXPECT_FALSE(app->rtu_traffic.tap()->attached());
    EXPECT_FALSE(app->ethernet_traffic.tap()->attached());

    // Frames reported while closed are seen by nobody: opening later does not bring them back.
    report_write(*app->rtu_traffic.tap(), 1, 0x01);
    // A pass while still closed, then another after opening: the early frame could show up in
    // either if it had been held anywhere.
    ShellProbe::process_events(*app);
    rtu_view(*app)->toggle->setChecked(true);
    ShellProbe::process_events(*app);
    EXPECT_TRUE(app->rtu_traffic.tap()->attached());
    EXPECT_FALSE(app->ethernet_traffic.tap()->attached()) << "each side opens on its own";
    EXPECT_TRUE(rtu_view(*app)->body->isVisibleTo(rtu_view(*app)));
    EXPECT_TRUE(rtu_view(*app)->pane->document()->isEmpty());
    EXPECT_NE(shown_widgets(*app), at_start);

    ethernet_view(*app)->toggle->setChecked(true);
    EXPECT_TRUE(app->ethernet_traffic.tap()->attached());
    for (TrafficView* view : {rtu_view(*app), ethernet_view(*app)}) {
        view->toggle->setChecked(false);
    }
    EXPECT_FALSE(app->rtu_traffic.tap()->attached());
    EXPECT_FALSE(app->ethernet_traffic.tap()->attached());
    EXPECT_EQ(shown_widgets(*app), at_start);
    // No frame was reported while the view was open, so an empty pane here also shows that nothing
    // arrived after the tap was detached.
    report_write(*app->rtu_traffic.tap(), 1, 0x02);
    ShellProbe::process_events(*app);
    EXPECT_TRUE(rtu_view(*app)->pane->document()->isEmpty());
}

TEST_F(TrafficViewTest, ShowsEachPassNewestAtTheBottomAndNothingNewWhileFrozen) {
    TrafficView* view = rtu_view(*app);
    view->toggle->setChecked(true);
    const FrameTap& tap = *app->rtu_traffic.tap();
    report_write(tap, 1, 0x01);
    report_write(tap, 2, 0x02);
    // Reporting only hands the frame over; the pane's text changes in process_events(), so a test
    // must run a pass before it reads lines.
    EXPECT_TRUE(view->pane->document()->isEmpty()) << "frames wait for the pump's pass";
    ShellProbe::process_events(*app);
    QStringList lines = view->pane->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_THAT(untimed(lines[0]).toStdString(), StartsWith("RTU TX"));
    // The request in order: card ID 01, function 0F, first coil 0000, 8 coils, 1 data byte, then
    // the mask 01.
    EXPECT_THAT(lines[0].toStdString(), HasSubstr("01 0F 00 00 00 08 01 01"));
    EXPECT_THAT(lines[1].toStdString(), HasSubstr("02 0F 00 00 00 08 01 02"));
    EXPECT_THAT(lines[1].toStdString(), HasSubstr("ID 2"));

    view->freeze_check->setChecked(true);
    // Masks 3 to 7 make five frames, held back while frozen: 2 lines before plus 5 after thawing
    // give the 7 expected below, the last with mask 07.
    for (int mask = 3; mask < 8; ++mask) {
        report_write(tap, 3, mask);
    }
    ShellProbe::process_events(*app);
    EXPECT_EQ(view->pane->lines(), lines) << "a frozen view does not change";

    view->freeze_check->setChecked(false);
    ShellProbe::process_events(*app);
    lines = view->pane->lines();
    ASSERT_EQ(lines.size(), 7) << "what came while frozen is shown once thawed";
    EXPECT_THAT(lines.last().toStdString(), HasSubstr("03 0F 00 00 00 08 01 07"));
    EXPECT_EQ(view->pane->dropped_lines(), 0);
}

// How many frames the links report between two passes of the pump.
class TrafficBoundTest : public AppTest, public ::testing::WithParamInterface<int> {};

// Dropping is checked at both ends: with 800 frames a pass the pane overflows bit by bit over 125
// passes, with 100000 a single pass meets the whole backlog. Both must end with the same lines and
// the same dropped count.
TEST_P(TrafficBoundTest, AHundredThousandFramesLeaveTheLastTwoThousandAndFlatMemory) {
    constexpr int FRAMES = 100000;
    const int per_pass = GetParam();
    TrafficView* view = rtu_view(*app);
    view->toggle->setChecked(true);
    const FrameTap& tap = *app->rtu_traffic.tap();
    const int kept = static_cast<int>(TrafficTrace::KEPT_FRAMES);
    int largest_characters = 0;
    int characters_once_full = 0;
    for (int frame = 0; frame < FRAMES; ++frame) {
        // The mask byte counts the frames, so the lines kept can be told apart.
        report_write(tap, 1 + frame % 31, frame % 256);
        // Both parameters divide FRAMES exactly, so the last frame falls on a pass and the final
        // lines need no extra one.
        if ((frame + 1) % per_pass == 0) {
            ShellProbe::process_events(*app);
            const int blocks = view->pane->document()->blockCount();
            ASSERT_LE(blocks, kept) << "after " << frame + 1 << " frames";
            const int characters = view->pane->document()->characterCount();
            largest_characters = std::max(largest_characters, characters);
            // Taken once, at the first pass with the view full: after 2400 frames when passes come
            // every 800. With a single pass it equals the largest size, so the growth check below
            // bears on the 800 case.
            if (characters_once_full == 0 && frame + 1 >= kept) {
                characters_once_full = characters;
            }
        }
    }
    const QStringList lines = view->pane->lines();
    ASSERT_EQ(lines.size(), kept);
    EXPECT_EQ(view->pane->dropped_lines(), FRAMES - kept);
    // The oldest line kept is frame 98 000's, the newest frame 99 999's.
    const auto mask_of = [](int frame) {
        // Two hex digits after the byte count, in capitals as the pane writes them: 98000 % 256 is
        // 208, giving "08 01 D0", and 99999 % 256 is 159, giving "08 01 9F". Being off by one
        // frame would change the mask.
        return QStringLiteral("08 01 %1").arg(frame % 256, 2, 16, QLatin1Char('0')).toUpper();
    };
    EXPECT_THAT(lines.first().toStdString(), HasSubstr(mask_of(FRAMES - kept).toStdString()));
    EXPECT_THAT(lines.last().toStdString(), HasSubstr(mask_of(FRAMES - 1).toStdString()));
    // Every line is about as long as the next: the document holds no more than when it was full.
    EXPECT_LE(largest_characters, characters_once_full + characters_once_full / 20);
}

INSTANTIATE_TEST_SUITE_P(PerPass, TrafficBoundTest, ::testing::Values(800, 100000),
                         [](const auto& info) { return "frames_" + std::to_string(info.param); });

// Overfills the view by five frames, saves it through the button and reads the file back from
// disk.
TEST_F(TrafficViewTest, SavesTheViewAsTheLogsAreSavedAndSaysWhatItLetGo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The path the fixture gives as the answer to the save question; the same path is opened below
    // and expected in the log entry.
    save_answer = folder.filePath(QStringLiteral("trafico.txt"));
    TrafficView* view = rtu_view(*app);
    view->toggle->setChecked(true);
    // With 2000 frames kept, 2005 are sent, so exactly the 5 oldest are gone and the notice must
    // name that number.
    const int frames = static_cast<int>(TrafficTrace::KEPT_FRAMES) + 5;
    for (int frame = 0; frame < frames; ++frame) {
        report_write(*app->rtu_traffic.tap(), 1, frame % 256);
    }
    ShellProbe::process_events(*app);
    view->save_button->click();

    ASSERT_EQ(file_questions.size(), 1U);
    EXPECT_EQ(file_questions[0].title, QStringLiteral("Guardar registro"));
    EXPECT_THAT(QFileInfo(file_questions[0].proposed).fileName().toStdString(),
                StartsWith("velquor-rtu-trafico-"));
    QFile saved(save_answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Registro incompleto: faltan las 5 lineas mas antiguas, que "
                                       "la ventana ya habia descartado."));
    // The notice takes the file's first line, so the oldest line still in the pane comes second.
    EXPECT_EQ(lines[1], view->pane->lines().first());
    // The confirmation goes to the RTU log, not into the traffic pane that was saved.
    EXPECT_EQ(last_entry(probe(app->rtu).log),
              QStringLiteral("Registro guardado en %1").arg(QDir::toNativeSeparators(save_answer)));
}

}  // namespace
}  // namespace velquor::app::testing
