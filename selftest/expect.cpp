/*
 * Reads text, state and position from widgets and compares them with expected values. A comparison
 * that holds returns silently; a mismatch throws CheckFailed, which leaves the check's body at
 * once and is turned into report text by the runner.
 */
#include "selftest/expect.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app/widgets/widget_state.h"

namespace velquor::communication_selftest {
namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString quoted(const QStringList& texts) {
    QStringList each;
    for (const QString& text : texts) {
        each << quoted(text);
    }
    return QLatin1Char('[') + each.join(QStringLiteral(", ")) + QLatin1Char(']');
}

[[noreturn]] void mismatch(const QString& what, const QString& expected, const QString& actual) {
    // One arg() call inserts all three texts together, so a `%2` within a compared text stays as
    // it is.
    throw CheckFailed(
        QStringLiteral("%1\nexpected: %2\nactual: %3").arg(what, expected, actual).toStdString());
}

}  // namespace

void expect_eq(const QString& what, const QString& actual, const QString& expected) {
    if (actual != expected) {
        mismatch(what, quoted(expected), quoted(actual));
    }
}

void expect_eq(const QString& what, const QStringList& actual, const QStringList& expected) {
    // Order and length count: ["1", "2"] does not match ["2", "1"].
    if (actual != expected) {
        mismatch(what, quoted(expected), quoted(actual));
    }
}

void expect_eq(const QString& what, int actual, int expected) {
    if (actual != expected) {
        mismatch(what, QString::number(expected), QString::number(actual));
    }
}

void expect_true(const QString& what, bool holds) {
    if (!holds) {
        mismatch(what, QStringLiteral("true"), QStringLiteral("false"));
    }
}

QString enabling(const QWidget& widget) {
    return app::enabling_state(&widget);
}

QString widget_text(const QWidget& widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        return edit->text();
    }
    // Returning an empty text would look like an empty caption, so a widget of another type fails
    // the check instead.
    throw CheckFailed(widget.metaObject()->className() + std::string(" shows no text"));
}

QString frame_title(const QWidget& frame) {
    if (const auto* box = qobject_cast<const QGroupBox*>(&frame)) {
        return box->title();
    }
    throw CheckFailed(frame.metaObject()->className() + std::string(" is not a titled frame"));
}

QStringList combo_values(const QComboBox& combo) {
    QStringList values;
    for (int i = 0; i < combo.count(); ++i) {
        values << combo.itemText(i);
    }
    return values;
}

bool shown(const QWidget& widget) {
    return widget.isVisible();
}

bool placed(const QWidget& widget) {
    // isHidden() tells whether the widget itself was hidden, not its containers. A widget on an
    // unselected notebook page is therefore placed, although shown() is false for it.
    return widget.parentWidget() != nullptr && !widget.isHidden();
}

int top_edge(const QWidget& widget) {
    // Global coordinates make widgets from different containers comparable; a larger value lies
    // lower on the screen.
    return widget.mapToGlobal(QPoint(0, 0)).y();
}

}  // namespace velquor::communication_selftest
