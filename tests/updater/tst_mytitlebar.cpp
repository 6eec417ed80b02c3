/*
 * Checks the title bar on plain parent widgets, without the updater window. Mouse events are built
 * by hand and sent straight to the bar, or clicked on its buttons, and the results are read from
 * the signals, the parent's position and the child widgets. Children are looked up by object name,
 * so those names are part of what the tests fix. The button type chosen with setButtonType decides
 * which buttons show and how the bar reacts to a double click.
 */
#include "mytitlebar.h"
#include "resourceloading.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Delivers the event before returning, so callers can check the result at once. buttons is what is
// held during the event; the left button is given as its cause for each type.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at from, moves to to (both in bar coordinates taken before the move) and releases.
void drag(MyTitleBar *bar, QPoint from, QPoint to)
{
    // Both points are fixed first because the bar moves along with its window; mapped after the
    // move, the second one would include the shift. For (20, 20) and (70, 50) the global points
    // differ by (50, 30), wherever the window is.
    const QPoint globalFrom = bar->mapToGlobal(from);
    const QPoint globalTo = bar->mapToGlobal(to);
    QMouseEvent press(QEvent::MouseButtonPress, from, globalFrom, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // As in a real move, no button is the cause and the left one is held; the release below has it
    // the other way round.
    QMouseEvent move(QEvent::MouseMove, to, globalTo, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, globalTo, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

// Gives null when the bar has no button of that name.
QPushButton *button(MyTitleBar *bar, const char *name)
{
    return bar->findChild<QPushButton *>(QLatin1String(name));
}
} // namespace

class MyTitleBarTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The button pictures are resource paths such as :/icon/icon/close-1.png, so the resources
        // are loaded before the first bar is made.
        loadUpdaterResources();
    }

    void buttonsAndNames()
    {
        QWidget window;
        MyTitleBar bar(&window);
        QCOMPARE(bar.height(), 50);
        QVERIFY(bar.findChild<QLabel *>("TitleContent"));
        const QList<QPair<const char *, QString>> tips{
            {"ButtonMin", "最小化"}, {"ButtonRestore", "还原"}, {"ButtonMax", "最大化"}, {"ButtonClose", "关闭"}};
        for (const auto &tip : tips) {
            QPushButton *b = button(&bar, tip.first);
            QVERIFY2(b, tip.first);
            QCOMPARE(b->toolTip(), tip.second);
            QCOMPARE(b->size(), QSize(30, 30));
            // isHidden() tells what was set on the button itself; the window is not shown here, so
            // isVisible() would be false.
            QVERIFY(!b->isHidden()); // all four until a type is set
        }
    }

    // Type 1 leaves the restore button out, as the bar starts in the state that is not maximised.
    // The value 7 stands for a number outside 0 to 2.
    void buttonType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("iconOfMin");
        QTest::newRow("0: minimise and close") << 0 << "ButtonMin ButtonClose" << "min-1.png";
        QTest::newRow("1: minimise, maximise, close") << 1 << "ButtonMin ButtonMax ButtonClose" << "min-1.png";
        QTest::newRow("2: close") << 2 << "ButtonClose" << "";
        QTest::newRow("other value hides nothing") << 7 << "ButtonMin ButtonRestore ButtonMax ButtonClose" << "";
    }

    void buttonType()
    {
        QFETCH(int, type);
        QFETCH(QString, shown);
        QFETCH(QString, iconOfMin);
        QWidget window;
        MyTitleBar bar(&window);
        bar.setButtonType(type);
        bar.applyButtonIcons();
        QStringList visible;
        for (const char *name : {"ButtonMin", "ButtonRestore", "ButtonMax", "ButtonClose"}) {
            if (!button(&bar, name)->isHidden())
                visible.append(QLatin1String(name));
        }
        // The names are joined in the order of the list above, so the expected texts must keep
        // that order.
        QCOMPARE(visible.join(' '), shown);
        // A row that names an icon needs it in the style sheet. A row that names none compares
        // false with false and so checks nothing about the icon.
        QCOMPARE(button(&bar, "ButtonMin")->styleSheet().contains(iconOfMin) && !iconOfMin.isEmpty(), !iconOfMin.isEmpty());
        if (type == 0 || type == 1 || type == 2)
            QCOMPARE(button(&bar, "ButtonClose")->styleSheet(),
                     QStringLiteral("QPushButton{border-image: url(:/icon/icon/close-1.png);}"));
    }

    // The bar reports clicks and leaves the reaction to whoever is connected; here that is just
    // the spies.
    void buttonsOnlySignal()
    {
        QWidget window;
        MyTitleBar bar(&window);
        bar.setButtonType(0);
        QSignalSpy min(&bar, &MyTitleBar::signalButtonMinClicked);
        QSignalSpy close(&bar, &MyTitleBar::signalButtonCloseClicked);
        QTest::mouseClick(button(&bar, "ButtonMin"), Qt::LeftButton);
        QTest::mouseClick(button(&bar, "ButtonClose"), Qt::LeftButton);
        QCOMPARE(min.count(), 1);
        QCOMPARE(close.count(), 1);
    }

    void dragMovesTheWindow_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("type 0") << 0;
        QTest::newRow("type 1") << 1;
    }

    void dragMovesTheWindow()
    {
        QFETCH(int, type);
        QWidget window;
        window.resize(400, 300);
        MyTitleBar bar(&window);
        bar.setButtonType(type);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read after the window is exposed, since the window system may place it elsewhere than
        // asked. The checks are therefore relative to this point.
        const QPoint start = window.pos();
        drag(&bar, QPoint(20, 20), QPoint(70, 50));
        // The window moves by the pointer's way: 70 - 20 = 50 across and 50 - 20 = 30 down.
        QCOMPARE(window.pos(), start + QPoint(50, 30));
        // A move without a press does nothing.
        sendMouse(&bar, QEvent::MouseMove, QPoint(90, 90), Qt::NoButton);
        QCOMPARE(window.pos(), start + QPoint(50, 30));
    }

    void doubleClickMaximisesOnlyWithTypeOne()
    {
        QWidget window;
        window.resize(400, 300);
        MyTitleBar bar(&window);
        bar.setButtonType(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy max(&bar, &MyTitleBar::signalButtonMaxClicked);
        QSignalSpy restore(&bar, &MyTitleBar::signalButtonRestoreClicked);
        sendMouse(&bar, QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton);
        // The bar swaps its maximise and restore buttons by itself: nothing but the spies is
        // connected to its signals here.
        QCOMPARE(max.count(), 1);
        QVERIFY(button(&bar, "ButtonMax")->isHidden());
        QVERIFY(!button(&bar, "ButtonRestore")->isHidden());

        // While maximised a press starts no drag.
        const QPoint start = window.pos();
        drag(&bar, QPoint(20, 20), QPoint(70, 50));
        QCOMPARE(window.pos(), start);

        // The second double click goes back, with the restore signal in place of the maximise one.
        sendMouse(&bar, QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton);
        QCOMPARE(restore.count(), 1);
        QVERIFY(!button(&bar, "ButtonMax")->isHidden());

        // A second bar on the same window, with type 0, which has no maximise button. It is made
        // after the window was shown and stays hidden, but a directly sent event reaches it all
        // the same.
        MyTitleBar plain(&window);
        plain.setButtonType(0);
        QSignalSpy plainMax(&plain, &MyTitleBar::signalButtonMaxClicked);
        sendMouse(&plain, QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton);
        QCOMPARE(plainMax.count(), 0);
    }

    void widthFollowsTheParent()
    {
        QWidget window;
        window.resize(400, 300);
        MyTitleBar bar(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(640, 300);
        // Paints at once, so the width can be checked without waiting for the parent's resize to
        // lead to a paint.
        bar.repaint();
        QCOMPARE(bar.width(), 640);
    }

    void iconIsStretchedToTheSize()
    {
        QWidget window;
        MyTitleBar bar(&window);
        QTemporaryDir dir;
        // Twice as wide as high, so scaling that kept the proportions would give about 25 by 12
        // and not the square checked below.
        QImage wide(100, 50, QImage::Format_ARGB32);
        wide.fill(Qt::red);
        QVERIFY(wide.save(dir.filePath("wide.png")));
        bar.setTitleIcon(dir.filePath("wide.png"), QSize(25, 25));
        bar.setTitleContent(QStringLiteral("标题"), 9);
        QList<QLabel *> labels = bar.findChildren<QLabel *>();
        QLabel *icon = nullptr;
        for (QLabel *label : labels) {
            // The icon label is told apart by not having the title's name; with several such
            // labels the last would be taken.
            if (label->objectName() != QLatin1String("TitleContent"))
                icon = label;
        }
        QVERIFY(icon);
        QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(25, 25));
        QLabel *title = bar.findChild<QLabel *>("TitleContent");
        QCOMPARE(title->text(), QStringLiteral("标题"));
        QCOMPARE(title->font().pointSize(), 9);
    }
};

// Makes a QApplication, which widgets need, and runs the slots in the order of their declaration.
QTEST_MAIN(MyTitleBarTest)
#include "tst_mytitlebar.moc"
