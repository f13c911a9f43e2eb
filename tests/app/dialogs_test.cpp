// The program's own message boxes, the real ones the window shows: a question that would start
// device traffic answers "No" to a stray Return, and a text is shown as the characters it is.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/widgets/style.h"
#include "app/window/dialogs.h"
#include "app_fixture.h"

namespace velquor::app::testing {
namespace {

// Opens one message box through the program's seam on a window with the given look, hands it to
// `look` once it is up and then presses Return on it, as a technician would. Returns the seam's
// answer. A box that never shows up, or that Return does not close, is closed after a few seconds
// so the test cannot hang.
bool answer_with_return(DialogKind kind, const QString& text,
                        const std::function<void(QMessageBox&)>& look,
                        const QString& style_sheet = QString()) {
    QWidget parent;
    parent.setStyleSheet(style_sheet);
    parent.show();
    const DialogSeam seam = message_box_dialogs(&parent);
    bool looked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || looked) {
            return;
        }
        looked = true;
        look(*box);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    });
    poll.start(20);
    QTimer::singleShot(5000, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the message box was still open after 5 s";
            box->close();
        }
    });
    const bool answer = seam(kind, QStringLiteral("Velquor"), text);
    EXPECT_TRUE(looked) << "no message box showed up";
    return answer;
}

// What a label inside the box draws.
QString drawn_text(const QLabel& label) {
    const bool markup = label.textFormat() == Qt::RichText ||
                        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    return markup ? QTextDocumentFragment::fromHtml(label.text()).toPlainText() : label.text();
}

TEST(DialogsTest, ReturnAnswersNoToAQuestion) {
    QString default_button;
    const bool yes = answer_with_return(
        DialogKind::QuestionDefaultNo, QStringLiteral("¿Continuar?"), [&](QMessageBox& box) {
            if (box.defaultButton() != nullptr) {
                default_button = box.defaultButton()->text();
            }
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
            EXPECT_EQ(box.escapeButton(), box.button(QMessageBox::No));
        });
    EXPECT_FALSE(yes) << "Return answered " << default_button.toStdString();
}

// Return's answer is marked on screen: in the window's look the default button, "No", has a blue
// outline and "Sí" has none.
TEST(DialogsTest, TheDefaultAnswerIsMarked) {
    const QColor blue{QLatin1String(COLOR_BLUE)};
    const auto blue_pixels = [&blue](QAbstractButton* button) {
        const QImage picture = button->grab().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                count += std::abs(c.red() - blue.red()) + std::abs(c.green() - blue.green()) +
                                     std::abs(c.blue() - blue.blue()) <
                                 30
                             ? 1
                             : 0;
            }
        }
        return count;
    };
    int on_no = -1;
    int on_yes = -1;
    answer_with_return(
        DialogKind::QuestionDefaultNo, QStringLiteral("¿Continuar?"),
        [&](QMessageBox& box) {
            on_no = blue_pixels(box.button(QMessageBox::No));
            on_yes = blue_pixels(box.button(QMessageBox::Yes));
        },
        window_style_sheet(pick_fonts()));
    EXPECT_GT(on_no, 0) << "the default button is not marked";
    EXPECT_EQ(on_yes, 0);
}

struct TextCase {
    const char* name;
    DialogKind kind;
};

class DialogTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DialogTextTest, MarkupInTheTextIsShownAsTyped) {
    const QString text = QStringLiteral("Tarjeta: ERR <h1>GRANDE</h1> <font color=red>rojo</font>");
    answer_with_return(GetParam().kind, text, [&](QMessageBox& box) {
        bool shown = false;
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            shown = shown || drawn_text(*label) == text;
        }
        EXPECT_TRUE(shown) << "the text is drawn as markup";
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, DialogTextTest,
                         ::testing::Values(TextCase{"error", DialogKind::Error},
                                           TextCase{"info", DialogKind::Info},
                                           TextCase{"warning", DialogKind::Warning},
                                           TextCase{"question", DialogKind::QuestionDefaultNo}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::app::testing
