/*
 * Builds the window's look as one style-sheet string and moves widgets between the states that
 * string selects on. The families from pick_fonts() and the palette go into the text of
 * window_style_sheet(); after that a widget changes its look through a dynamic property
 * ("variant", "relay" or "old") followed by unpolish and polish, because Qt matches property
 * selectors when it polishes. The names and values set here must therefore stay equal to those in
 * the sheet's selectors.
 */
#include "app/widgets/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace velquor::app {

// Needs a running QGuiApplication, since the font database does. Names are checked first because
// Qt silently substitutes another font for a family it cannot find.
Fonts pick_fonts() {
    Fonts fonts;
    const QStringList families = QFontDatabase::families();
    fonts.ui = families.contains(QStringLiteral("Segoe UI"))
                   ? QStringLiteral("Segoe UI")
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The semibold family brings its heaviness with it and is asked for at weight 400; without it,
    // the plain UI family is used at 600. Family and weight must be changed as a pair.
    if (families.contains(QStringLiteral("Segoe UI Semibold"))) {
        fonts.semibold = QStringLiteral("Segoe UI Semibold");
        fonts.semibold_weight = 400;
    } else {
        fonts.semibold = fonts.ui;
        fonts.semibold_weight = 600;
    }
    fonts.mono = families.contains(QStringLiteral("Consolas"))
                     ? QStringLiteral("Consolas")
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return fonts;
}

QString window_style_sheet(const Fonts& fonts) {
    // Whole declarations, closing semicolon included, which is why @SEMIBOLD stands in the sheet
    // without one. With the fallback it can read: font-family: "Segoe UI"; font-weight: 600;
    const QString semibold = QStringLiteral("font-family: \"%1\"; font-weight: %2;")
                                 .arg(fonts.semibold)
                                 .arg(fonts.semibold_weight);
    // Between rules of equal specificity the later one wins, so their order matters:
    // [relay="on"][old="true"] follows [relay="on"]:hover, and an old button keeps its muted face
    // under the mouse. The focus rules trade padding for border: a plain button has 0 + 6 px above
    // its text and 0 + 10 px beside it, a focused one 2 + 4 and 2 + 8. A change to a button's
    // padding has to be carried into its focus rule.
    QString sheet = QStringLiteral(R"(
QWidget { font-family: "@UI"; font-size: 9pt; color: @TEXT; }
QWidget#root { background-color: @BG; }
QLabel { background-color: transparent; color: @TEXT; }
QScrollArea, QWidget#qt_scrollarea_viewport, QWidget[canvas="true"] {
    background-color: @BG; border: 0;
}
QGroupBox {
    background-color: @BG; border: 1px solid @BORDER; margin-top: 9px; padding-top: 6px;
    @SEMIBOLD font-size: 9pt;
}
QGroupBox::title {
    subcontrol-origin: margin; subcontrol-position: top left; left: 8px; padding: 0 3px;
    color: @NAVY; background-color: @BG;
}
QTabWidget::pane { border: 0; background-color: @BG; }
QTabBar::tab {
    background-color: #E4EAF3; color: @MUTED; padding: 10px 22px; border: 0;
    @SEMIBOLD font-size: 10pt;
}
QTabBar::tab:selected { background-color: @CARD; color: @BLUE; }
QTabBar::tab:hover:!selected { background-color: #DCE6F5; color: @NAVY; }
QPushButton {
    padding: 6px 10px; background-color: #E8EDF5; color: @TEXT; border: 0;
}
QPushButton:hover { background-color: #D8E1EE; }
QPushButton:default { border: 1px solid @BLUE; }
QPushButton:disabled { background-color: @LOCKED_BUTTON; color: @LOCKED_TEXT; }
QPushButton[variant="Primary"] { background-color: @BLUE; color: #FFFFFF; @SEMIBOLD }
QPushButton[variant="Primary"]:hover { background-color: @BLUE_HOVER; }
QPushButton[variant="Primary"]:disabled { background-color: #94A3B8; color: #E2E8F0; }
QPushButton[variant="Danger"] { background-color: @RED; color: #FFFFFF; @SEMIBOLD }
QPushButton[variant="Danger"]:hover { background-color: @RED_HOVER; }
QPushButton[variant="Danger"]:disabled { background-color: #CBD5E1; color: #F8FAFC; }
QPushButton[relay] { padding: 5px 3px; border: 0; @SEMIBOLD font-size: 8pt; }
QPushButton[relay="on"] { background-color: @GREEN; color: #FFFFFF; }
QPushButton[relay="on"]:hover { background-color: @GREEN_HOVER; color: #FFFFFF; }
QPushButton[relay="off"] { background-color: #E8EDF5; color: @TEXT; }
QPushButton[relay="off"]:hover { background-color: #D8E1EE; color: @TEXT; }
QPushButton[relay]:disabled { color: #94A3B8; }
QPushButton[relay="on"]:disabled { color: #FFFFFF; }
QPushButton[relay][tcp="true"] { padding: 6px 5px; font-size: 9pt; }
QPushButton[relay="on"][old="true"] { background-color: #A8D5B6; color: #F0FDF4; }
QPushButton[relay="off"][old="true"] { background-color: #F1F4F9; color: @MUTED; }
QLabel[old="true"] { color: @MUTED; }
/* The keyboard focus: a dark ring that shows on every face; the padding gives its width back, so
   nothing moves as the focus goes. */
QPushButton:focus { border: 2px solid @NAVY; padding: 4px 8px; }
QPushButton[relay]:focus { border: 2px solid @NAVY; padding: 3px 1px; }
QPushButton[relay][tcp="true"]:focus { padding: 4px 3px; }
QPushButton:default:focus { border: 2px solid @BLUE; }
QComboBox:disabled, QAbstractSpinBox:disabled, QLineEdit:disabled {
    color: @LOCKED_TEXT; background-color: @LOCKED_FACE;
}
QCheckBox:disabled { color: @LOCKED_TEXT; }
QLabel[variant="Status"] { color: @BLUE; @SEMIBOLD }
QLabel[variant="Footer"] { color: @MUTED; font-size: 8pt; }
QLabel[variant="Muted"] { color: @MUTED; }
QProgressBar {
    background-color: #DCE5F1; border: 1px solid #DCE5F1; max-height: 10px; min-height: 10px;
}
QProgressBar::chunk { background-color: @BLUE; }
QPlainTextEdit[log="true"] {
    background-color: @NAVY; color: #D9E5F5; border: 0; padding: 8px 10px;
    selection-background-color: @BLUE; selection-color: #FFFFFF;
    font-family: "@MONO"; font-size: 9pt;
}
QFrame#header { background-color: @NAVY; }
QFrame#header QLabel { background-color: @NAVY; }
QFrame#header QLabel#header_logo { background-color: @CARD; border: 0; }
QLabel#header_title { color: #FFFFFF; @SEMIBOLD font-size: 19pt; }
QLabel#header_subtitle { color: #AFC7EA; font-size: 10pt; }
QLabel#header_version { color: #93A9C8; @SEMIBOLD }
)");
    // Replacement is by plain text, so a longer name goes before the one it starts with: @BLUE
    // first would turn @BLUE_HOVER into #2563EB_HOVER. @TEXT cannot hit @LOCKED_TEXT, because the
    // @ belongs to the name.
    sheet.replace(QStringLiteral("@SEMIBOLD"), semibold)
        .replace(QStringLiteral("@UI"), fonts.ui)
        .replace(QStringLiteral("@MONO"), fonts.mono)
        .replace(QStringLiteral("@NAVY"), QLatin1String(COLOR_NAVY))
        .replace(QStringLiteral("@BLUE_HOVER"), QLatin1String(COLOR_BLUE_HOVER))
        .replace(QStringLiteral("@BLUE"), QLatin1String(COLOR_BLUE))
        .replace(QStringLiteral("@GREEN_HOVER"), QLatin1String(COLOR_GREEN_HOVER))
        .replace(QStringLiteral("@GREEN"), QLatin1String(COLOR_GREEN))
        .replace(QStringLiteral("@RED_HOVER"), QLatin1String(COLOR_RED_HOVER))
        .replace(QStringLiteral("@RED"), QLatin1String(COLOR_RED))
        .replace(QStringLiteral("@BG"), QLatin1String(COLOR_BG))
        .replace(QStringLiteral("@CARD"), QLatin1String(COLOR_CARD))
        .replace(QStringLiteral("@TEXT"), QLatin1String(COLOR_TEXT))
        .replace(QStringLiteral("@MUTED"), QLatin1String(COLOR_MUTED))
        .replace(QStringLiteral("@LOCKED_TEXT"), QStringLiteral("#94A3B8"))
        .replace(QStringLiteral("@LOCKED_FACE"), QStringLiteral("#E9EEF5"))
        .replace(QStringLiteral("@LOCKED_BUTTON"), QStringLiteral("#EEF2F7"))
        .replace(QStringLiteral("@BORDER"), QLatin1String(COLOR_BORDER));
    return sheet;
}

// Repolishes on every call, even for the name already set. The sheet ties "Primary" and "Danger"
// to push buttons and the other names to labels, so a name on the wrong type changes nothing.
void set_named_style(QWidget* widget, const char* name) {
    widget->setProperty("variant", QString::fromLatin1(name));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void paint_relay_button(QWidget* button, bool on) {
    const QString state = on ? QStringLiteral("on") : QStringLiteral("off");
    if (auto* b = qobject_cast<QAbstractButton*>(button)) {
        b->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
    // An unset property reads as an empty string, so the first call polishes for "off" too and
    // brings in the [relay] rules. Repeated calls with the same state skip the repolish.
    if (button->property("relay").toString() != state) {
        button->setProperty("relay", state);
        // A property change alone does not re-run the style-sheet selectors.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

// The sheet matches this bool by its text, "true". A widget without the property reads as false,
// so a first call with false does nothing. "relay" is left as it is and still decides which muted
// face is used.
void show_as_old(QWidget* widget, bool old) {
    if (widget->property("old").toBool() != old) {
        widget->setProperty("old", old);
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

void select_flat_theme() {
    // Qt looks styles up by name without regard to case, so the check does the same.
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion"), Qt::CaseInsensitive)) {
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
}

}  // namespace velquor::app
