// The main window as a user first meets it: the title bar's buttons and captions that
// show whole at the form's sizes.
#include "draw.h"
#include "ui_draw.h"

#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}
} // namespace

class DrawWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void menuButtonShowsItsPictureWithoutArrow();
};

void DrawWindowTest::menuButtonShowsItsPictureWithoutArrow()
{
    draw window;
    QPushButton *button = window.ui->pushButton_15;
    // The tool menu hangs on this button; its arrow must not cover the picture.
    auto *menu = new QMenu(button);
    menu->addAction(QStringLiteral("关于我们"));
    button->setMenu(menu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shown = button->grab().toImage();
    QCOMPARE(shown.size(), QSize(14, 14));
    QVERIFY2(distinctColours(shown) > 2, "a blank square");

    // The same picture on a plain button of the same size, without menu or arrow.
    QWidget holder;
    holder.setStyleSheet(window.ui->widget_25->styleSheet());
    QPushButton reference(&holder);
    reference.setFixedSize(14, 14);
    reference.setStyleSheet(QStringLiteral("QPushButton{border-image:url(:/draw/icon/xiaocaidan.png);"
                                           "padding:0px;margin:0px;}"));
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QCOMPARE(shown, reference.grab().toImage());
}

QTEST_MAIN(DrawWindowTest)
#include "tst_draw_window.moc"
