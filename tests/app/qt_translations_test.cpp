// What Qt draws itself speaks Spanish once the program's start-up has installed Qt's catalogue.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTranslator>
#include <memory>

#include <gtest/gtest.h>

#include "app/window/qt_translations.h"

namespace velquor::app::testing {
namespace {

// Installs the Spanish catalogue on the shared application before each test, reads the texts Qt
// gives its own message boxes and log menu, and takes the translators out again afterwards.
// Mnemonic ampersands are stripped first, so texts compare as the reader sees them.
QString without_mnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

class QtTranslationsTest : public ::testing::Test {
  protected:
    void SetUp() override { installed_ = install_qt_translations(*qApp); }

    // Other suites in this program expect Qt's untranslated texts.
    void TearDown() override {
        // This finds only translators that are children of the application object. The loop runs
        // over a returned list, so deleting children inside it does not disturb the iteration.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

    // Each test asserts this first, so a missing catalogue is reported as such and not as a wrong
    // text.
    bool installed_ = false;
};

TEST_F(QtTranslationsTest, QuestionButtonsAreSpanish) {
    ASSERT_TRUE(installed_) << "Qt's Spanish catalogue was not found";
    QMessageBox box(QMessageBox::Question, QStringLiteral("Cambiar baud"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    const QString yes = without_mnemonic(box.button(QMessageBox::Yes)->text());
    const QString no = without_mnemonic(box.button(QMessageBox::No)->text());
    // "No" reads the same in both languages, so it is the Yes button that shows the translation
    // took effect.
    EXPECT_NE(yes, QStringLiteral("Yes"));
    EXPECT_EQ(yes, QStringLiteral("Sí"));
    EXPECT_EQ(no, QStringLiteral("No"));
    QMessageBox info(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"),
                     QMessageBox::Ok);
    EXPECT_NE(without_mnemonic(info.button(QMessageBox::Ok)->text()), QStringLiteral("OK"));
}

TEST_F(QtTranslationsTest, LogContextMenuIsSpanish) {
    ASSERT_TRUE(installed_);
    QPlainTextEdit log;
    log.setReadOnly(true);
    std::unique_ptr<QMenu> menu(log.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // An action's text may carry its shortcut after a tab: "&Copy\tCtrl+C" is reduced to
            // "Copy". Without the cut, the exact-match checks below could miss an untranslated
            // entry.
            texts << without_mnemonic(action->text()).section(QLatin1Char('\t'), 0, 0);
        }
    }
    // With an empty list the two checks below would pass without testing anything.
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_FALSE(texts.contains(QStringLiteral("Copy"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Select All"))) << texts.join(u'|').toStdString();
}

}  // namespace
}  // namespace velquor::app::testing
