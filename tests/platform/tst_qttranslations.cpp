// Qt's own texts in Chinese, whatever the locale: the file dialog, the text fields' menu
// and the message-box buttons, in a real window system (run under Xvfb).
#include "qttranslations.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

bool isChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// The texts among texts that hold no Chinese.
QStringList notChinese(const QStringList &texts)
{
    QStringList english;
    for (const QString &text : texts) {
        if (!text.isEmpty() && !isChinese(text))
            english << text;
    }
    return english;
}

}

class QtTranslationsTest : public QObject
{
    Q_OBJECT
private slots:
    void missingFileIsOnlyADebugLine();
    void fileDialogSpeaksChinese();
    void lineEditMenuSpeaksChinese();
    void messageBoxButtonSpeaksChinese();

private:
    bool m_installed = false;
    void install();
};

void QtTranslationsTest::install()
{
    if (!m_installed)
        m_installed = Platform::installQtChineseTranslations();
    QVERIFY2(m_installed, "qtbase_zh_CN.qm is not installed (Debian: qttranslations5-l10n)");
}

void QtTranslationsTest::missingFileIsOnlyADebugLine()
{
    QTemporaryDir empty;
    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.platform.debug=true"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^no Qt translations qtbase_zh_CN.qm in ")));
    QVERIFY(!Platform::installQtChineseTranslations(empty.path()));
    QLoggingCategory::setFilterRules(QString());
    // Qt's texts stay English then.
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QVERIFY(!menu->actions().isEmpty());
    QVERIFY(!isChinese(menu->actions().first()->text()));
}

void QtTranslationsTest::fileDialogSpeaksChinese()
{
    install();
    QFileDialog dialog(nullptr, QStringLiteral("选择图片文件"));
    dialog.setOption(QFileDialog::DontUseNativeDialog); // what this window system shows anyway
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const auto *box = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    const QList<QAbstractButton *> buttons = box->buttons();
    QVERIFY(buttons.size() >= 2);
    QStringList texts;
    for (const QAbstractButton *button : buttons)
        texts << button->text();
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->isVisible())
            texts << label->text();
    }
    QVERIFY2(notChinese(texts).isEmpty(), qPrintable(notChinese(texts).join(" | ")));
    QVERIFY2(isChinese(box->button(QDialogButtonBox::Cancel) ? box->button(QDialogButtonBox::Cancel)->text() : QString()),
             qPrintable(texts.join(" | ")));
}

void QtTranslationsTest::lineEditMenuSpeaksChinese()
{
    install();
    QLineEdit edit(QStringLiteral("水印"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    QVERIFY(texts.size() >= 6); // undo, redo, cut, copy, paste, delete, select all
    QVERIFY2(notChinese(texts).isEmpty(), qPrintable(notChinese(texts).join(" | ")));
}

void QtTranslationsTest::messageBoxButtonSpeaksChinese()
{
    install();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tolbrin"), QStringLiteral("更新失败"), QMessageBox::Ok);
    const QAbstractButton *ok = box.button(QMessageBox::Ok);
    QVERIFY(ok);
    QVERIFY2(isChinese(ok->text()), qPrintable(ok->text()));
}

QTEST_MAIN(QtTranslationsTest)
#include "tst_qttranslations.moc"
