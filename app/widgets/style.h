#pragma once
// The window's look: the palette, the fonts and the named styles. Named styles are a dynamic
// property on the widget (variant="Primary") that the window's style sheet selects on.

#include <QString>

class QWidget;

namespace velquor::app {

inline constexpr char COLOR_NAVY[] = "#0B1628";
inline constexpr char COLOR_BLUE[] = "#2563EB";
inline constexpr char COLOR_BLUE_HOVER[] = "#1D4ED8";
inline constexpr char COLOR_GREEN[] = "#16A34A";
inline constexpr char COLOR_GREEN_HOVER[] = "#15803D";
inline constexpr char COLOR_RED[] = "#DC2626";
inline constexpr char COLOR_RED_HOVER[] = "#B91C1C";
inline constexpr char COLOR_BG[] = "#F3F6FB";
inline constexpr char COLOR_CARD[] = "#FFFFFF";
inline constexpr char COLOR_TEXT[] = "#172033";
inline constexpr char COLOR_MUTED[] = "#64748B";
inline constexpr char COLOR_BORDER[] = "#D8E0EC";

// Font families: Segoe UI, Segoe UI Semibold and Consolas where installed, otherwise the
// platform's own sans and fixed fonts (a semibold then comes from the weight).
struct Fonts {
    QString ui;
    QString semibold;
    int semibold_weight = 400;  // CSS weight to use with `semibold`
    QString mono;
};
Fonts pick_fonts();

// The style sheet of the main window, every named style and state included.
QString window_style_sheet(const Fonts& fonts);

// Selects the named style of a button or label: "Primary", "Danger", "Status", "Footer", or
// "Muted" for the muted labels.
void set_named_style(QWidget* widget, const char* name);

// Paints a relay button of a card row: green "ON" or grey "OFF".
void paint_relay_button(QWidget* button, bool on);

// Shows a relay button or a text in the muted look of a value that no longer comes from the card
// (`old`), or in its own look.
void show_as_old(QWidget* widget, bool old);

// Selects the flat built-in theme (Fusion); keeps the default theme when it is not there.
void select_flat_theme();

}  // namespace velquor::app
