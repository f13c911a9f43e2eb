// The look as the user sees it, measured on the rendered window: locked controls look locked, the
// lit relay stays readable, the header logo has its own backing, and the footer, the row check
// boxes and the tab strip sit where they should.
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "app/widgets/style.h"
#include "app/widgets/text_spin_box.h"
#include "app_fixture.h"

namespace velquor::app::testing {
namespace {

// Grabs the running window or a single control as an image and judges it by its pixels. The free
// functions turn an image into a colour count, a typical face colour or a contrast ratio, and the
// fixture shows the window before each test and locates widgets in its picture. The parameterised
// suites for locked controls and focus carry functions rather than widgets, because each test has
// its own app to look them up in. Tests first put a control into a state, let the event loop run
// where layout or focus must settle, and only then take the picture.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts with a tolerance per channel because glyph edges are blended with what lies behind them,
// so few text pixels may match the style colour exactly.
int pixels_near(const QImage& image, QColor colour, int tolerance) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// Serves as the face of a control: its fill normally covers more pixels than its text or border.
// Equal counts go to the lowest pixel value, since the map is ordered and the first maximum wins.
// The image must hold at least one pixel, or there is no element to read.
QColor most_common_colour(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

// Relative luminance as WCAG defines it: each channel is scaled to 0..1, made linear, then
// weighted by how bright the eye sees it. Black gives 0 and white gives 1.
double luminance(QColor c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The WCAG contrast ratio, from 1 for equal colours to 21. Black on white gives (1 + 0.05) / (0 +
// 0.05) = 21. The lighter colour goes on top, so the order of the arguments does not matter.
double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixel of the image that stands out most from the given background.
QColor strongest_against(const QImage& image, QColor background) {
    // Starting from the background itself, at ratio 1, means an image with no other colour returns
    // the background, and a later contrast check then fails instead of passing by accident.
    QColor best = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (contrast(c, background) > contrast(best, background)) {
                best = c;
            }
        }
    }
    return best;
}

// Shared base of the suites here. Its helpers read the window through root, so they are only
// usable once SetUp has run.
class LookTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        show_window();
    }

    // The window as painted, and a widget's place in that picture.
    QImage window_picture() const {
        // RGB32 drops the alpha channel, so the pixels read from the picture are opaque and can be
        // compared with the style colours directly.
        return root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Maps to the window's own coordinates, the same origin as window_picture(), so the result can
    // be passed straight to copy(). Widget coordinates equal picture pixels at a device pixel
    // ratio of 1.
    QRect place_of(const QWidget* widget) const {
        return QRect(widget->mapTo(root.data(), QPoint(0, 0)), widget->size());
    }

    // Needs the whole text to match and returns the first hit, or null when no label has it, so
    // callers assert the result before using it.
    QLabel* label_with_text(const QString& text) const {
        for (QLabel* l : root->findChildren<QLabel*>()) {
            if (l->text() == text) {
                return l;
            }
        }
        return nullptr;
    }
};

// ---- locked controls look locked

void open_outputs_text_commands(CommunicationTesterApp& a) {
    // The page is made current first so that its controls are laid out. The variables are then set
    // and their handlers called directly, protocol before advanced panel, which stands in for the
    // user's two choices.
    a.notebook->setCurrentIndex(1);
    probe(a.outputs).network_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::network_selection_changed(a.outputs);
    probe(a.outputs).command_advanced_var.set(true);
    TabProbe::toggle_advanced_command(a.outputs);
}

void open_inputs_text_commands(CommunicationTesterApp& a) {
    // Same steps as for the outputs, on the page at index 2 and with the inputs tab's own
    // variables and handlers.
    a.notebook->setCurrentIndex(2);
    probe(a.inputs).input_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::input_protocol_changed(a.inputs);
    probe(a.inputs).input_command_advanced_var.set(true);
    TabProbe::toggle_input_advanced_command(a.inputs);
}

struct LockedCase {
    const char* name;
    // Called inside the test with that test's app. It may also change the app on the way, as the
    // text command cases do when they open their panel.
    std::function<QWidget*(CommunicationTesterApp&)> widget;
    bool field = true;  // a field with a face of its own; a check box has none
};

class LockedLookTest : public LookTest, public ::testing::WithParamInterface<LockedCase> {};

// While a walk runs these are locked; they must not keep the ink of a control that takes input.
TEST_P(LockedLookTest, LockedControlLosesTheTextColour) {
    // The lookup can switch tabs and open panels, so it has to come before the short run that lets
    // the layout settle.
    QWidget* widget = GetParam().widget(*app);
    run_for(20);  // a frame just shown is laid out
    const QColor text{QLatin1String(COLOR_TEXT)};
    // Enabled explicitly, whatever state the app left the control in, so the two pictures differ
    // only by the lock.
    widget->setEnabled(true);
    const QImage open = widget->grab().toImage();
    // Guards the check below: if the text colour never showed in the enabled control, finding none
    // of it in the locked one would prove nothing.
    ASSERT_GT(pixels_near(open, text, 24), 0) << "the enabled control is drawn in the text colour";
    widget->setEnabled(false);
    const QImage locked = widget->grab().toImage();
    EXPECT_EQ(pixels_near(locked, text, 24), 0)
        << "a locked control is still drawn in the colour of one that takes input";
    if (GetParam().field) {
        // Compares the fill rather than the ink, so greying the text alone is not enough for a
        // field.
        EXPECT_NE(most_common_colour(locked), most_common_colour(open))
            << "a locked field keeps the face of one that takes input";
    }
}

// Each case name becomes part of a test name, so it must be unique and use only letters, digits
// and underscores. Index 0 in the row lists picks the first row.
INSTANTIATE_TEST_SUITE_P(
    Controls, LockedLookTest,
    ::testing::Values(
        LockedCase{"port_combo",
                   [](CommunicationTesterApp& a) -> QWidget* { return probe(a.rtu).port_combo; }},
        LockedCase{"baud_combo",
                   [](CommunicationTesterApp& a) -> QWidget* { return probe(a.rtu).baud_combo; }},
        LockedCase{"repeat_check",
                   [](CommunicationTesterApp& a) -> QWidget* { return probe(a.rtu).repeat_check; },
                   false},
        LockedCase{"row_check",
                   [](CommunicationTesterApp& a) -> QWidget* {
                       return probe(a.rtu).card_enable_checks[0];
                   },
                   false},
        LockedCase{
            "host_entry",
            [](CommunicationTesterApp& a) -> QWidget* { return probe(a.outputs).tcp_host_entry; }},
        LockedCase{"pause_spin",
                   [](CommunicationTesterApp& a) -> QWidget* { return probe(a.rtu).pause_spin; }},
        LockedCase{
            "row_id_spin",
            [](CommunicationTesterApp& a) -> QWidget* { return probe(a.rtu).card_id_spins[0]; }},
        // The plain buttons of the text commands, with their panels open under the text protocol.
        LockedCase{"outputs_send_command",
                   [](CommunicationTesterApp& a) -> QWidget* {
                       open_outputs_text_commands(a);
                       return probe(a.outputs).command_send_button;
                   }},
        LockedCase{"outputs_send_manual",
                   [](CommunicationTesterApp& a) -> QWidget* {
                       open_outputs_text_commands(a);
                       return probe(a.outputs).raw_send_button;
                   }},
        LockedCase{"inputs_send_command",
                   [](CommunicationTesterApp& a) -> QWidget* {
                       open_inputs_text_commands(a);
                       return probe(a.inputs).input_command_send_button;
                   }},
        LockedCase{"inputs_send_manual",
                   [](CommunicationTesterApp& a) -> QWidget* {
                       open_inputs_text_commands(a);
                       return probe(a.inputs).input_raw_send_button;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the keyboard's focus shows on every button

struct FocusCase {
    const char* name;
    // Page to make current before the button is used: a widget on a hidden page cannot hold the
    // keyboard focus.
    int tab;
    // May prepare the button as well as find it; whatever it changes is already in place when the
    // unfocused picture is taken.
    std::function<QPushButton*(CommunicationTesterApp&)> button;
};

class FocusRingTest : public LookTest, public ::testing::WithParamInterface<FocusCase> {};

// A ring along the edge that stands out from the button's own face (3:1, what a control's outline
// needs to be seen), and the button keeps its size, so nothing around it moves as the focus goes.
TEST_P(FocusRingTest, TheFocusedButtonHasARingThatStandsOutFromItsFace) {
    app->notebook->setCurrentIndex(GetParam().tab);
    QPushButton* button = GetParam().button(*app);
    // Qt gives a widget the focus only while its window is active, so without this wait the
    // hasFocus() check further down could time out.
    root->activateWindow();
    ASSERT_TRUE(wait_until([this] { return root->isActiveWindow(); }, 2000));
    run_for(20);
    // A disabled button does not accept the focus, so the rest of the test would measure nothing.
    ASSERT_TRUE(button->isEnabled());
    // The button may already hold the focus from the window being shown; clearing it makes the
    // first picture a true unfocused one.
    button->clearFocus();
    run_for(10);
    const QSize size = button->size();
    const QImage plain = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Taken from the unfocused picture and used as the reference for both, so a face that changed
    // with the focus could not hide a weak ring.
    const QColor face = most_common_colour(plain);
    // The Tab reason makes this count as focus from the keyboard rather than from a mouse click.
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([button] { return button->hasFocus(); }, 1000));
    run_for(10);
    const QImage focused = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(button->size(), size);
    EXPECT_EQ(most_common_colour(focused), face) << "the focus changes the ring, not the face";

    // Share of the pixels in a frame two pixels wide that reach 3:1 against the face. A 100 by 30
    // button has 3000 - 96 * 26 = 504 such pixels, so a share above 0.9 needs at least 454 of
    // them.
    const auto ring_share = [&face](const QImage& image) {
        int edge = 0;
        int standing_out = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool on_edge =
                    x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
                if (on_edge) {
                    ++edge;
                    standing_out += contrast(image.pixelColor(x, y), face) >= 3.0 ? 1 : 0;
                }
            }
        }
        // The cast comes before the division; dividing the two integers would give 0 for every
        // share below 1.
        return static_cast<double>(standing_out) / edge;
    };
    // The limits stop short of 0 and 1 so that a few edge pixels, such as those at rounded
    // corners, may differ without failing the test.
    EXPECT_LT(ring_share(plain), 0.1) << "without the focus the edge is already marked";
    EXPECT_GT(ring_share(focused), 0.9) << "the focus ring does not stand out from the face";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, FocusRingTest,
    ::testing::Values(
        FocusCase{"blue_start", 0,
                  [](CommunicationTesterApp& a) { return probe(a.rtu).play_button; }},
        FocusCase{"blue_refresh", 0,
                  [](CommunicationTesterApp& a) { return probe(a.rtu).refresh_button; }},
        FocusCase{"red_all_off", 0,
                  [](CommunicationTesterApp& a) { return probe(a.rtu).all_off_buttons[0]; }},
        FocusCase{"relay_off", 0,
                  [](CommunicationTesterApp& a) { return probe(a.rtu).manual_buttons[0][0]; }},
        FocusCase{"relay_on", 0,
                  [](CommunicationTesterApp& a) {
                      QPushButton* relay = probe(a.rtu).manual_buttons[0][1];
                      // Lit before either picture is taken, so the ring is measured against the
                      // face of a relay that is on.
                      paint_relay_button(relay, true);
                      return relay;
                  }},
        FocusCase{"ethernet_relay", 1,
                  [](CommunicationTesterApp& a) { return probe(a.outputs).tcp_manual_buttons[0]; }},
        FocusCase{"red_ethernet_all_off", 1,
                  [](CommunicationTesterApp& a) { return probe(a.outputs).tcp_all_off_button; }},
        FocusCase{"plain_send", 1,
                  [](CommunicationTesterApp& a) {
                      open_outputs_text_commands(a);
                      return probe(a.outputs).command_send_button;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Painted lit first and disabled second, the state a relay button is in when it is on but locked.
// The colour check and the contrast check are both needed: the face must stay green and the text
// must still stand out from it.
TEST_F(LookTest, LitRelayStaysReadableWhileLocked) {
    QPushButton* relay = probe(app->rtu).manual_buttons[0][2];
    paint_relay_button(relay, true);
    relay->setEnabled(false);
    const QImage picture = relay->grab().toImage();
    const QColor face = most_common_colour(picture);
    EXPECT_TRUE(near(face, QColor(QLatin1String(COLOR_GREEN)), 8))
        << "the lit relay still shows green: " << face.name().toStdString();
    // Takes the single strongest pixel, the core of a glyph stroke, because blended edge pixels
    // would understate the contrast of the text.
    const QColor ink = strongest_against(picture, face);
    EXPECT_GE(contrast(ink, face), 3.0)
        << "\"ON\" in " << ink.name().toStdString() << " on " << face.name().toStdString();
}

// ---- labels in the colour the look gives them

struct LabelColourCase {
    const char* name;
    int tab;
    // Compared with the whole label text as UTF-8, so accents and punctuation must match what the
    // app shows.
    const char* text;
    const char* colour;
};

class LabelColourTest : public LookTest, public ::testing::WithParamInterface<LabelColourCase> {};

// The darkest ink of a label is its text colour: plain labels are drawn in the text colour, the
// muted ones in the muted grey.
TEST_P(LabelColourTest, InkIsTheColourOfItsStyle) {
    app->notebook->setCurrentIndex(GetParam().tab);
    run_for(20);
    QLabel* found = nullptr;
    // Looks only inside the page under test, so an equal text on another page is not picked up. If
    // the page holds the text twice, the last one found is measured.
    for (QLabel* l : app->tab_contents[GetParam().tab]->findChildren<QLabel*>()) {
        if (l->text() == QString::fromUtf8(GetParam().text)) {
            found = l;
        }
    }
    ASSERT_NE(found, nullptr) << GetParam().text;
    // Cut out of the window picture so the label is seen on the background it really has there.
    const QImage picture = window_picture().copy(place_of(found));
    // Measures against the window background, which the labels listed below are expected to sit
    // on; the pixel furthest from it is the ink.
    const QColor ink = strongest_against(picture, QColor(QLatin1String(COLOR_BG)));
    EXPECT_TRUE(near(ink, QColor(QLatin1String(GetParam().colour)), 12))
        << "drawn in " << ink.name().toStdString() << ", wanted " << GetParam().colour;
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelColourTest,
    ::testing::Values(
        LabelColourCase{"outputs_real_ip_hint", 1,
                        "Usa la IP real de la tarjeta. No cambia la IP ni las rutas de la PC o de "
                        "la tarjeta.",
                        COLOR_TEXT},
        LabelColourCase{"outputs_command_preview", 1, "PING", COLOR_TEXT},
        LabelColourCase{"inputs_read_only_note", 2,
                        "Solo lectura: consulta el estado de las entradas; no envía órdenes de "
                        "activación.",
                        COLOR_TEXT},
        // The RTU tab keeps its muted labels.
        LabelColourCase{"rtu_adapter_note", 0,
                        "Compatible con adaptadores USB-RS485 genericos y con el Mega actualizado.",
                        COLOR_MUTED}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the header, the footer, the row check boxes and the tab strip

TEST_F(LookTest, HeaderLogoSitsOnTheCardColour) {
    // Found by object name, so renaming the logo label in the app breaks this lookup.
    auto* logo = root->findChild<QLabel*>(QStringLiteral("header_logo"));
    ASSERT_NE(logo, nullptr);
    const QImage picture = window_picture().copy(place_of(logo));
    // The logo's rounded corners are transparent: the backing shows there.
    EXPECT_EQ(picture.pixelColor(0, 0).name(), QColor(QLatin1String(COLOR_CARD)).name());
}

TEST_F(LookTest, FooterEndsTwentyPixelsFromTheRightEdge) {
    QLabel* footer = label_with_text(
        QStringLiteral("Velquor Electronics  ·  Herramienta de servicio para equipos autorizados"));
    ASSERT_NE(footer, nullptr);
    const QImage picture = window_picture();
    const QRect band = place_of(footer);
    const QColor background{QLatin1String(COLOR_BG)};
    int rightmost_ink = -1;
    // Scans the full window width over the footer's rows, not just the label's rectangle, so
    // anything painted further right counts too. That measures the visible gap rather than the
    // label's geometry.
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!near(picture.pixelColor(x, y), background, 6)) {
                rightmost_ink = std::max(rightmost_ink, x);
            }
        }
    }
    ASSERT_GE(rightmost_ink, 0) << "the footer text is painted";
    // With a picture 1000 pixels wide and the last ink in column 979, the gap is 1000 - 1 - 979 =
    // 20 empty columns. The range of 19 to 22 leaves room for the blank space beside the last
    // glyph.
    const int gap = picture.width() - 1 - rightmost_ink;
    EXPECT_GE(gap, 19);
    EXPECT_LE(gap, 22);
}

TEST_F(LookTest, RowCheckBoxSitsUnderTheCentreOfItsHeader) {
    QLabel* header = label_with_text(QStringLiteral("Sec."));
    ASSERT_NE(header, nullptr);
    QCheckBox* check = probe(app->rtu).card_enable_checks[0];
    // The style is asked where it draws the box itself, since the widget's rectangle can be wider
    // than the indicator and its centre would then be misleading.
    QStyleOptionButton option;
    option.initFrom(check);
    option.rect = check->rect();
    const QRect indicator =
        check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
    // Both centres are whole pixels plus the same half, so their distance is a whole number and
    // the limit of 1.5 lets one pixel through: 40.5 against 41.5 passes, 40.5 against 42.5 fails.
    const double indicator_centre = check->mapTo(root.data(), indicator.center()).x() + 0.5;
    const double header_centre = place_of(header).center().x() + 0.5;
    EXPECT_LE(std::abs(indicator_centre - header_centre), 1.5)
        << "indicator at " << indicator_centre << ", header at " << header_centre;
}

TEST_F(LookTest, NoLineRunsAlongTheTabStrip) {
    QTabBar* strip = app->notebook->tabBar();
    const QRect last = strip->tabRect(strip->count() - 1);
    // Makes sure some strip is left beside the tabs; otherwise the cut below would be empty and
    // there would be nothing to judge.
    ASSERT_LT(last.right() + 2, strip->width() - 1) << "the strip reaches past its tabs";
    // QRect::right() is the last column inside the tab, so adding 2 skips one column past its
    // edge. The rectangle built from two points includes both corners, so it runs to the strip's
    // last column and row.
    const QImage picture = strip->grab().toImage().copy(
        QRect(QPoint(last.right() + 2, 0), QPoint(strip->width() - 1, strip->height() - 1)));
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            colours.insert(picture.pixel(x, y));
        }
    }
    // A line or border anywhere in the cut would add a second colour to the set, whatever its
    // position or shade.
    EXPECT_EQ(colours.size(), 1u) << "the strip beside the tabs is one plain colour";
}

}  // namespace
}  // namespace velquor::app::testing
