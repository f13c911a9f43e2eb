/*
 * Measures and paints a label's text through one function, lines_within(), so that the height
 * asked for, the lines drawn and the decision to show a tooltip rest on the same layout. The mode
 * follows from two numbers: wrap_px_ above 0 wraps, otherwise chars_ above 0 fixes the width of a
 * single line. Text has to come in through set_text(), since QLabel::setText() alone would leave
 * the tooltip as it was. A change of width or font also renews the tooltip, because either can
 * change what fits.
 */
#include "app/widgets/text_line.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

namespace velquor::app {

namespace {

// Line breaks and tabs of a reply as a layout sees them: one line shows them as blanks, a wrapped
// text breaks its line there. The whole text keeps them.
QString for_layout(const QString& text, bool one_line) {
    QString shown = text;
    // Joined first so that the pair counts as one break: "a\r\nb" becomes "a b" on one line, not
    // "a", two blanks and "b".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : shown) {
        if (c == QLatin1Char('\n')) {
            c = one_line ? QChar(QLatin1Char(' ')) : QChar(QChar::LineSeparator);
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\t')) {
            c = QLatin1Char(' ');
        }
    }
    return shown;
}

}  // namespace

TextLine::TextLine(QWidget* parent, int chars) : QLabel(parent), chars_(chars) {
    // Left to itself, QLabel guesses the format and could take a reply for rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A sized line keeps its width; an unsized one takes its cell's and asks for none, so no text
    // it shows can widen the page.
    setSizePolicy(chars > 0 ? QSizePolicy::Fixed : QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// chars_ stays 0 here, and a wrap_px above 0 is what turns the wrapping branches on. The label
// belongs to `parent`, as any Qt child does.
TextLine* TextLine::wrapping(QWidget* parent, int wrap_px, int max_lines) {
    auto* line = new TextLine(parent);
    line->wrap_px_ = wrap_px;
    line->max_lines_ = max_lines;
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    line->setSizePolicy(policy);
    return line;
}

// Minimum makes sizeHint() the lower bound, which for a sized line is its character width. An
// unsized line would then demand the full width of its text.
void TextLine::grow_in_cell() {
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void TextLine::set_text(const QString& text) {
    QLabel::setText(text);
    // Only a wrapped text changes its height with its content; the one-line height comes from the
    // font and margins alone.
    if (wrap_px_ > 0) {
        updateGeometry();
    }
    update_tooltip();
}

// With no margins and a wrap of 1040, a label 1200 wide lays out in 1040 and one 300 wide in 300.
// The floor of 1 keeps the width positive when the margins use up the label.
int TextLine::layout_width(int width) const {
    const QMargins m = contentsMargins();
    int inner = width - m.left() - m.right() - 2 * margin();
    if (wrap_px_ > 0) {
        inner = std::min(inner, wrap_px_);
    }
    return std::max(inner, 1);
}

QStringList TextLine::lines_within(int width, bool* cut) const {
    const int room = layout_width(width);
    const QFontMetrics metrics(font());
    if (wrap_px_ <= 0) {
        // The comparison below uses this converted copy, not text(), so a line break shown as a
        // blank does not count as a cut.
        const QString whole = for_layout(text(), true);
        const QString shown = metrics.elidedText(whole, Qt::ElideRight, room);
        if (cut != nullptr) {
            *cut = shown != whole;
        }
        return {shown};
    }

    const QString whole = for_layout(text(), false);
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int last_start = 0;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A new line holds no text until it has a width, so this comes before textStart() and
        // textLength(). With a limit of 3, a fourth line is created only to learn that text is
        // left over; it is never added.
        line.setLineWidth(room);
        if (max_lines_ > 0 && lines.size() == max_lines_) {
            more = true;
            break;
        }
        last_start = line.textStart();
        lines << whole.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (more) {
        // The last line shown ends in an ellipsis and stands for everything after it.
        lines.last() =
            metrics.elidedText(for_layout(whole.mid(last_start), true), Qt::ElideRight, room);
    }
    for (QString& line : lines) {
        line.remove(QChar(QChar::LineSeparator));
    }
    // Callers can rely on at least one line, so an empty text still gets the height of one.
    if (lines.isEmpty()) {
        lines << QString();
    }
    if (cut != nullptr) {
        *cut = more;
    }
    return lines;
}

// Uses the same width as cut(), so the two agree even before the first layout.
QStringList TextLine::shown_lines() const {
    return lines_within(chars_ > 0 ? std::max(width(), sizeHint().width()) : width(), nullptr);
}

bool TextLine::cut() const {
    bool cut = false;
    // A sized line is cut by its own width, laid out yet or not.
    lines_within(chars_ > 0 ? std::max(width(), sizeHint().width()) : width(), &cut);
    return cut;
}

int TextLine::one_line_height() const {
    const QMargins m = contentsMargins();
    return fontMetrics().height() + m.top() + m.bottom() + 2 * margin();
}

QSize TextLine::sizeHint() const {
    const QMargins m = contentsMargins();
    const int sides = m.left() + m.right() + 2 * margin();
    if (chars_ > 0) {
        return {chars_ * fontMetrics().horizontalAdvance(QLatin1Char('0')) + sides,
                one_line_height()};
    }
    // Measured as if on one line. With a wrap of 1040 and no margins, a text of 300 asks for 300
    // and one of 1500 for 1040, with the height its lines take there.
    const int natural = fontMetrics().horizontalAdvance(for_layout(text(), true)) + sides;
    if (wrap_px_ > 0) {
        const int width = std::min(natural, wrap_px_ + sides);
        return {width, heightForWidth(width)};
    }
    return {natural, one_line_height()};
}

QSize TextLine::minimumSizeHint() const {
    if (chars_ > 0) {
        return sizeHint();
    }
    // The narrowest width asked for is ten zeros, with the height the text needs when wrapped that
    // tightly.
    if (wrap_px_ > 0) {
        const int width = 10 * fontMetrics().horizontalAdvance(QLatin1Char('0'));
        return {width, heightForWidth(width)};
    }
    return {0, one_line_height()};
}

bool TextLine::hasHeightForWidth() const {
    return wrap_px_ > 0;
}

int TextLine::heightForWidth(int width) const {
    if (wrap_px_ <= 0) {
        return one_line_height();
    }
    const QMargins m = contentsMargins();
    const auto lines = static_cast<int>(lines_within(width, nullptr).size());
    return lines * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
}

// QLabel's own painting is not called, as it knows nothing of the cuts made here. Wrapped rows
// advance by lineSpacing(), the same step heightForWidth() multiplies by; at 15 px the third row
// starts 30 px down.
void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QStringList lines = lines_within(width(), nullptr);
    if (wrap_px_ <= 0) {
        style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(),
                              isEnabled(), lines.value(0), foregroundRole());
        return;
    }
    const int step = fontMetrics().lineSpacing();
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (int i = 0; i < lines.size(); ++i) {
        const QRect row(area.left(), area.top() + i * step, area.width(), step);
        style()->drawItemText(&painter, row, horizontal | Qt::AlignTop | Qt::TextSingleLine,
                              palette(), isEnabled(), lines[i], foregroundRole());
    }
}

void TextLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_tooltip();
}

// New font metrics change both the size hints and what fits, so layout and tooltip are both
// renewed.
void TextLine::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        update_tooltip();
    }
}

void TextLine::set_note(const QString& note) {
    note_ = note;
    update_tooltip();
}

void TextLine::update_tooltip() {
    // The tooltip shows the whole text as the characters it is: escaped, since a tooltip takes
    // anything that looks like markup as markup.
    QString tip =
        cut() ? QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text().toHtmlEscaped())
              : QString();
    // The note is escaped as well, so both parts appear literally; it shows even when nothing is
    // cut.
    if (!note_.isEmpty()) {
        tip.prepend(QStringLiteral("<p>%1</p>").arg(note_.toHtmlEscaped()));
    }
    if (toolTip() != tip) {
        setToolTip(tip);
    }
}

}  // namespace velquor::app
