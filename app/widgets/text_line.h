#pragma once
// A label for text the program does not write itself: a card's reply, a typed command or host, a
// worker's message that quotes them. Such text is always drawn as the characters it is (never as
// markup), and it never asks the layout for more room than the label was given, however long it
// is: a text that does not fit is cut with an ellipsis and shown whole in the tooltip.
//
// Three shapes:
//   TextLine(parent, 38)           one line, 38 average characters wide whatever the text (at
//                                  least that, with grow_in_cell());
//   TextLine(parent)               one line as wide as its cell, asking for no width of its own
//                                  (a status line placed across the page);
//   TextLine::wrapping(p, 1040, 3) lines wrapped within 1040 pixels (or the cell, if narrower),
//                                  a long word broken where it must, at most three lines.
// text() is always the whole text; the style sheet's colour and font apply as to any label.

#include <QLabel>
#include <QString>
#include <QStringList>

namespace velquor::app {

class TextLine : public QLabel {
    Q_OBJECT

  public:
    explicit TextLine(QWidget* parent, int chars = 0);
    // `max_lines` 0: as many lines as the text needs.
    static TextLine* wrapping(QWidget* parent, int wrap_px, int max_lines);

    // A sized line that also takes whatever extra width its cell has (placed without a horizontal
    // alignment); it still asks for no more than its characters.
    void grow_in_cell();

    // Shows `text` (the whole text stays in text()).
    void set_text(const QString& text);
    // The lines as drawn now, cut where they are cut.
    QStringList shown_lines() const;
    // Whether what is drawn now is less than the whole text.
    bool cut() const;
    // A note the tooltip shows above the whole text (a cut line shows that too); empty: none.
    void set_note(const QString& note);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The lines the text takes within `width` pixels; `cut` tells whether some was left out.
    QStringList lines_within(int width, bool* cut) const;
    // The width the text is laid out in when the label is `width` wide.
    int layout_width(int width) const;
    int one_line_height() const;
    void update_tooltip();

    int chars_ = 0;
    int wrap_px_ = 0;
    QString note_;
    int max_lines_ = 1;
};

}  // namespace velquor::app
