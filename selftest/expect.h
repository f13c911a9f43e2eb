#pragma once
// How a self-test check compares: exactly, and on a mismatch with a diagnostic that names what
// was compared and shows the expected and the seen value (texts quoted, so blanks show).

#include <QString>
#include <QStringList>

#include "selftest/session.h"

class QComboBox;
class QWidget;

namespace velquor::communication_selftest {

void expect_eq(const QString& what, const QString& actual, const QString& expected);
void expect_eq(const QString& what, const QStringList& actual, const QStringList& expected);
void expect_eq(const QString& what, int actual, int expected);
void expect_true(const QString& what, bool holds);

// A widget the checks need; its absence is a failure of its own.
template <typename W>
W& required(W* widget, const char* name) {
    if (widget == nullptr) {
        throw CheckFailed(std::string(name) + " does not exist");
    }
    return *widget;
}

// What the checks observe, in the window's own terms.
QString enabling(const QWidget& widget);     // "normal", "readonly" or "disabled"
QString widget_text(const QWidget& widget);  // a button's or a label's text
QString frame_title(const QWidget& frame);   // a titled frame's caption
QStringList combo_values(const QComboBox& combo);
// It and all its containers are displayed, the chosen notebook page included.
bool shown(const QWidget& widget);
// In its grid cell; hidden with its cell remembered counts as not placed.
bool placed(const QWidget& widget);
// The screen position of the widget's top edge.
int top_edge(const QWidget& widget);

}  // namespace velquor::communication_selftest
