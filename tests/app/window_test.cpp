// The main window as a whole: title, tabs, the look's pictures, the first size and place on the
// screen, and the one-unit wheel of the tab pages.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "app/widgets/brand_images.h"
#include "app/widgets/fit_window.h"
#include "app/window/resource_path.h"
#include "app_fixture.h"
#include "tests/support/case_names.h"

namespace velquor::app::testing {
namespace {

using WindowTest = AppTest;

// The tab order is fixed here because other tests reach a page by its index, such as
// tab_contents[0] for the RTU page. The minimum size of 960 x 640 is also the floor that the
// screen-fitting cases below expect.
TEST_F(WindowTest, TitleAndTheThreeTabsInOrder) {
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Velquor Communication Tester 2.7.4"));
    ASSERT_EQ(app->notebook->count(), 3);
    EXPECT_EQ(app->notebook->tabText(0), QStringLiteral("RTU · Salidas"));
    EXPECT_EQ(app->notebook->tabText(1), QStringLiteral("Ethernet · Salidas"));
    EXPECT_EQ(app->notebook->tabText(2), QStringLiteral("Ethernet · Entradas"));
    EXPECT_EQ(root->minimumSize(), QSize(960, 640));
}

// Gathers the text of every label under the window and looks for whole strings, so a changed space
// or separator fails the test, while moving a label elsewhere in the window does not.
TEST_F(WindowTest, HeaderAndFooterTexts) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Velquor Communication Tester")));
    EXPECT_TRUE(texts.contains(QStringLiteral("v2.7.4")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Salidas: Modbus RTU y Ethernet · Entradas: Ethernet (Modbus TCP y TCP de texto)")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Velquor Electronics  ·  Herramienta de servicio para equipos autorizados")));
}

// ---- fitting the window to the screen

struct FitCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    QSize screen;
    QSize requested;
    QRect expected;
    // True when the requested size does not fit the screen with its margins. The geometry is still
    // checked then.
    bool maximise;
};

class FitWindowTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitWindowTest, SizeAndPlaceFollowTheScreen) {
    const FitCase& c = GetParam();
    const WindowFit fit = fit_window(c.requested, c.screen);
    EXPECT_EQ(fit.geometry, c.expected);
    EXPECT_EQ(fit.maximise, c.maximise);
}

// A window that fits is centred and then raised by 20 px: on 1920 x 1080, x is (1920 - 1100) / 2 =
// 410 and y is (1080 - 900) / 2 - 20 = 70. The laptop's height is cut to 768 - 100 = 668, which
// asks for maximising. On 800 x 600 the minimum of 960 x 640 wins, and the negative position that
// centring would give becomes 0, 0. The fourth case leaves exactly 60 px of width and 100 px of
// height free, and must still count as fitting.
INSTANTIATE_TEST_SUITE_P(
    Screens, FitWindowTest,
    ::testing::Values(FitCase{"full_hd", {1920, 1080}, {1100, 900}, {410, 70, 1100, 900}, false},
                      FitCase{"laptop", {1366, 768}, {1100, 900}, {133, 30, 1100, 668}, true},
                      FitCase{
                          "tiny_screen_floors", {800, 600}, {1100, 900}, {0, 0, 960, 640}, true},
                      FitCase{"just_fits", {1160, 1000}, {1100, 900}, {30, 30, 1100, 900}, false},
                      FitCase{"odd_halves_drop_the_remainder",
                              {1921, 1081},
                              {1100, 900},
                              {410, 70, 1100, 900},
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, FittingAppliesTheNaturalSizeOnALargeScreen) {
    // Clears any maximised state left from building the window, so that the last check reads only
    // what this fit does.
    root->setWindowState(Qt::WindowNoState);
    ShellProbe::fit_window_to_screen(*app, QSize(4000, 3000));
    const QSize natural = root->sizeHint().expandedTo(root->minimumSize());
    EXPECT_EQ(root->size(), natural);
    // The same centring as in the table, worked out from the size hint because that varies with
    // fonts and style. A natural size of 960 x 640 would give x = 1520 and y = 1180 - 20 = 1160.
    EXPECT_EQ(root->pos(),
              QPoint((4000 - natural.width()) / 2, (3000 - natural.height()) / 2 - 20));
    EXPECT_FALSE(root->windowState() & Qt::WindowMaximized);
}

// Checks that the fit really reaches the widget: size and position are set as well as the
// maximised state, so the window has a valid normal geometry underneath.
TEST_F(WindowTest, FittingMaximisesWhenTheScreenIsTooSmall) {
    ShellProbe::fit_window_to_screen(*app, QSize(800, 600));
    EXPECT_EQ(root->size(), QSize(960, 640));
    EXPECT_EQ(root->pos(), QPoint(0, 0));
    EXPECT_TRUE(root->windowState() & Qt::WindowMaximized);
}

// ---- brand pictures

struct ReductionCase {
    int width;
    int factor;
    // Rounded up, since column 0 is kept and then every factor-th one: 701 columns by 10 keep
    // columns 0 to 700, which is 71 and not 70.
    int shown_width;
};

class LogoReductionTest : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(LogoReductionTest, WholeFactorKeepsEveryNthPixel) {
    const ReductionCase& c = GetParam();
    // The factor is the width divided by 70, rounded down but at least 1: 69 and 139 both stay at
    // 1, and 140 is the first width to give 2.
    EXPECT_EQ(logo_reduction_factor(c.width), c.factor);
    // Each pixel's colour encodes its column, so the kept columns can be read back.
    QImage image(c.width, 3, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // One colour channel holds only 256 values, so red takes the low part of the column
            // and green the high part. Column 700 is stored as red 188, green 2, and cannot be
            // mistaken for column 188.
            image.setPixel(x, y, qRgb(x % 256, x / 256, y));
        }
    }
    const QImage shown = subsample(image, logo_reduction_factor(c.width));
    // Stops the test on a wrong width, because the loop below takes its bounds from the picture
    // itself and would not notice missing columns.
    ASSERT_EQ(shown.width(), c.shown_width);
    for (int x = 0; x < shown.width(); ++x) {
        const int source_x = x * c.factor;
        // The mask drops the alpha byte, so only the encoded column and row are compared.
        ASSERT_EQ(shown.pixel(x, 0) & 0xFFFFFF, qRgb(source_x % 256, source_x / 256, 0) & 0xFFFFFF)
            << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, LogoReductionTest,
                         ::testing::Values(ReductionCase{69, 1, 69}, ReductionCase{70, 1, 70},
                                           ReductionCase{139, 1, 139}, ReductionCase{140, 2, 70},
                                           ReductionCase{280, 4, 70}, ReductionCase{700, 10, 70},
                                           ReductionCase{701, 10, 71}),
                         velquor::test::described_by([](const ReductionCase& c) {
                             return "width " + std::to_string(c.width);
                         }));

// Builds the app on a temporary resource folder whose content each test chooses, so that missing
// and damaged pictures can be tried without touching the real ones.
class BrandAssetsTest : public AppTest {
  protected:
    // Replaces the base set-up with nothing, because the folder must be filled before make_app
    // runs. Every test here therefore has to build the app itself before using app or root.
    void SetUp() override {}

    void build_with(const QStringList& files) {
        ASSERT_TRUE(folder.isValid());
        for (const QString& file : files) {
            ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(VELQUOR_TEST_RESOURCES)).filePath(file),
                                    folder.filePath(file)));
        }
        AppOptions options = test_options();
        options.resource_folder = folder.path();
        make_app(std::move(options));
    }

    bool header_has_logo() const {
        return root->findChild<QLabel*>(QStringLiteral("header_logo")) != nullptr;
    }

    QTemporaryDir folder;
};

TEST_F(BrandAssetsTest, BothPicturesPresent) {
    build_with({QString::fromLatin1(LOGO_FILE), QString::fromLatin1(APP_ICON_FILE)});
    const QImage logo(folder.filePath(QString::fromLatin1(LOGO_FILE)));
    // This division rounds down, whereas the reduction cases above round up, so the two agree only
    // for a logo whose width is a multiple of its factor. Keep that in mind when replacing the
    // picture.
    EXPECT_EQ(app->logo_image.width(), logo.width() / logo_reduction_factor(logo.width()));
    EXPECT_EQ(app->app_icon_image.size(),
              QImage(folder.filePath(QString::fromLatin1(APP_ICON_FILE))).size());
    EXPECT_FALSE(root->windowIcon().isNull());
    EXPECT_TRUE(header_has_logo());
}

TEST_F(BrandAssetsTest, MissingIconFallsBackToTheReducedLogo) {
    build_with({QString::fromLatin1(LOGO_FILE)});
    // Checked first because two null images compare equal, and the next line would then pass with
    // no picture at all.
    ASSERT_FALSE(app->logo_image.isNull());
    EXPECT_EQ(app->app_icon_image, app->logo_image);
    EXPECT_FALSE(root->windowIcon().isNull());
    EXPECT_TRUE(header_has_logo());
}

TEST_F(BrandAssetsTest, BothMissingLeavesNoLogoAndNoMessage) {
    build_with({});
    EXPECT_TRUE(app->logo_image.isNull());
    EXPECT_TRUE(app->app_icon_image.isNull());
    EXPECT_FALSE(header_has_logo());
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(BrandAssetsTest, UnreadableLogoIsLikeAMissingOne) {
    ASSERT_TRUE(folder.isValid());
    // The file exists under the right name but cannot be decoded, so a check for mere existence
    // would not be enough to pass.
    QFile broken(folder.filePath(QString::fromLatin1(LOGO_FILE)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes the buffered text to disk before the app reads the file.
    broken.close();
    AppOptions options = test_options();
    options.resource_folder = folder.path();
    make_app(std::move(options));
    EXPECT_TRUE(app->logo_image.isNull());
    EXPECT_FALSE(header_has_logo());
}

// ---- where the pictures are read from

const QString PROGRAM_BUILD_DIR = QStringLiteral(VELQUOR_PROGRAM_BUILD_DIR);

TEST(ResourcePathTest, ProgramsOfTheBuildFolderReadTheirPicturesBesideThem) {
    EXPECT_EQ(data_folder_for(PROGRAM_BUILD_DIR), PROGRAM_BUILD_DIR);
    // The same folder reached through a link is still the build folder.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString link = scratch.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(PROGRAM_BUILD_DIR, link));
    // The answer is the path as it was given, not the link's target: links are followed only to
    // recognise the folder.
    EXPECT_EQ(data_folder_for(link), link);
}

struct InstalledCase {
    const char* name;
    QString program_folder;
    QString data_folder;
};

class InstalledResourcePathTest : public ::testing::TestWithParam<InstalledCase> {};

// The data folder is found from the path alone, by going from bin to its sibling share folder, so
// a package unpacked anywhere finds its own pictures.
TEST_P(InstalledResourcePathTest, AnyOtherProgramFolderUsesTheInstallTreesDataFolder) {
    EXPECT_EQ(data_folder_for(GetParam().program_folder), GetParam().data_folder);
}

INSTANTIATE_TEST_SUITE_P(
    Places, InstalledResourcePathTest,
    ::testing::Values(InstalledCase{"system_package", "/usr/bin",
                                    "/usr/share/velquor-communication-tester"},
                      InstalledCase{"default_prefix", "/usr/local/bin",
                                    "/usr/local/share/velquor-communication-tester"},
                      InstalledCase{"unpacked_package", "/tmp/scratch/usr/bin",
                                    "/tmp/scratch/usr/share/velquor-communication-tester"},
                      // An install tree inside the build folder is still an install tree.
                      InstalledCase{"staged_in_the_build_folder", PROGRAM_BUILD_DIR + "/stage/bin",
                                    QDir::cleanPath(PROGRAM_BUILD_DIR +
                                                    "/stage/share/velquor-communication-tester")}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither the working directory nor the source tree decides: only where the program runs.
TEST(ResourcePathTest, ThisProgramsPicturesFollowItsOwnLocation) {
    // Taken before the working directory changes, as the reference for the second reading.
    const QString before = resource_path(QStringLiteral("velquor-logo.png"));
    const QString working = QDir::currentPath();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const QString after = resource_path(QStringLiteral("velquor-logo.png"));
    // Put back before the checks, since the working directory belongs to the whole process and the
    // temporary folder is deleted when the test ends.
    ASSERT_TRUE(QDir::setCurrent(working));
    EXPECT_EQ(after, before);
    EXPECT_EQ(before, QDir(data_folder_for(QCoreApplication::applicationDirPath()))
                          .filePath(QStringLiteral("velquor-logo.png")));
    EXPECT_FALSE(before.startsWith(QStringLiteral(VELQUOR_TEST_RESOURCES)));
}

// ---- the tab pages' wheel

QWheelEvent wheel_at(QPointF position, int delta) {
    // The movement goes in the angle delta, where 120 is one notch of an ordinary wheel and a
    // negative value scrolls down. The pixel delta stays empty, and one point serves as both local
    // and global position.
    return QWheelEvent(position, position, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

TEST_F(WindowTest, PageWheelScrollsOneUnitWhateverTheDelta) {
    show_window();
    root->showNormal();
    root->resize(960, 640);
    run_for(50);
    // A scroll area holds its content inside a viewport, so the area is two parents up. The cast
    // and the assertion catch a change in that nesting.
    auto* area = app->tab_contents[0]->parentWidget()->parentWidget();
    auto* scroll = qobject_cast<QScrollArea*>(area);
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the RTU page must be taller than a 640 px window";
    // One unit is a tenth of the visible height, rounded down: a 600 px viewport moves by 60.
    const int unit = scroll->viewport()->height() / 10;
    bar->setValue(0);

    QWidget* viewport = scroll->viewport();
    // Six notches in one event still move a single unit. Further down, a delta of 15, an eighth of
    // a notch, moves a whole unit back, so only the sign counts, and zero moves nothing.
    auto down = wheel_at(QPointF(5, 5), -720);
    QApplication::sendEvent(viewport, &down);
    EXPECT_EQ(bar->value(), unit);
    auto nothing = wheel_at(QPointF(5, 5), 0);
    QApplication::sendEvent(viewport, &nothing);
    EXPECT_EQ(bar->value(), unit);
    auto up = wheel_at(QPointF(5, 5), 15);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(bar->value(), 0);

    // A widget inside the page does not hand its wheel on to the page.
    auto* note = app->tab_contents[0]->findChildren<QLabel*>().last();
    // Scrolls down on purpose: the bar stands at 0, where an upward event would leave it unmoved
    // even if the page did receive it.
    auto on_label = wheel_at(QPointF(2, 2), -120);
    QApplication::sendEvent(note, &on_label);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(WindowTest, PageContentFollowsThePageWidthButNeverGetsNarrowerThanItNeeds) {
    show_window();
    root->setWindowState(Qt::WindowNoState);
    root->resize(960, 640);
    app->notebook->setCurrentIndex(0);
    QWidget* rtu = app->tab_contents[0];
    auto* rtu_area = qobject_cast<QScrollArea*>(rtu->parentWidget()->parentWidget());
    ASSERT_NE(rtu_area, nullptr);
    // Resizing takes effect through the event loop, so each step waits. This one also proves the
    // starting condition, without which the next wait would say nothing about the lower limit.
    ASSERT_TRUE(wait_until([&] { return rtu_area->viewport()->width() < rtu->sizeHint().width(); }))
        << "a 960 px window is narrower than the RTU tab";
    ASSERT_TRUE(wait_until([&] { return rtu->width() == rtu->sizeHint().width(); }));

    root->resize(2400, 900);
    ASSERT_TRUE(
        wait_until([&] { return rtu_area->viewport()->width() > rtu->sizeHint().width(); }));
    // With room to spare the content fills the viewport instead of stopping at its size hint.
    EXPECT_TRUE(wait_until([&] { return rtu->width() == rtu_area->viewport()->width(); }));
}

}  // namespace
}  // namespace velquor::app::testing
