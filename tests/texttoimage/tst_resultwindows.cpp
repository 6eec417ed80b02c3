/*
 * Drives the picture view, the result tile, the export notice and the clickable label directly
 * through their ui members, with signal spies recording what they report. Each test builds its own
 * widgets, then hands them a picture path through Information, setPicture or m_path before
 * pressing buttons, because the path decides what the buttons may do. The pictures go into one
 * temporary folder shared by the run, so a new test needs file names that no other test relies on.
 */
#include "aifinished.h"
#include "aiturn.h"
#include "debuglines.h"
#include "fixtures.h"
#include "formshots.h"
#include "mylabel.h"
#include "showimage.h"
#include "urlcatcher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class ResultWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void showImageDetails();
    void showImageWithoutPathShowsNothing();
    void showImageButtonsActOnlyOnAPicture();
    void unreadablePictureStillGetsDetails();
    void tileNameBreaksOnceAt170Pixels_data();
    void tileNameBreaksOnceAt170Pixels();
    void tileShowsPictureAndReports();
    void emptyTileStillReportsItsPress();
    void myLabelReportsLeftPressesOnly();
    void aiFinishedOpensTheFolder();
    void screenshots();

private:
    // Shared by the test functions and removed with the test object. Nothing may create
    // missing.jpeg here, since one test depends on its absence.
    QTemporaryDir m_dir;
};

void ResultWindowsTest::showImageDetails()
{
    // A 1024 x 1024 picture padded to exactly 2.5 MiB.
    const QString path = m_dir.filePath("pic#2025-01-31_14_05_09.png");
    QVERIFY(!Fixtures::makeImage(path, 1024, 1024).isEmpty());
    QFile file(path);
    // Appending leaves the PNG data intact. The decoder stops at the image's end, so the zero
    // bytes change the file size but not the dimensions read from it.
    QVERIFY(file.open(QIODevice::Append));
    // The padding length is a difference and would turn negative if the encoded picture were
    // already larger than 2.5 * 1024 * 1024 = 2621440 bytes.
    QVERIFY(file.size() < 2621440);
    file.write(QByteArray(int(2621440 - file.size()), '\0'));
    file.close();
    QCOMPARE(QFileInfo(path).size(), qint64(2621440));

    ShowImage view;
    view.Information(path, 0);
    QCOMPARE(view.ui.label_2->text(), QStringLiteral("名字:pic#2025-01-31_14_05_09.png 尺寸:1024*1024 大小:2.500MB "
                                                     "宽度:1024像素 高度:1024像素"));
    QVERIFY(view.isVisible());
    QVERIFY(view.ui.label_3->isHidden());
    QVERIFY(!view.ui.label->pixmap(Qt::ReturnByValue).isNull());
    // At 1024 pixels the picture is expected to be wider than the label, so this holds through
    // scaling.
    QVERIFY(view.ui.label->pixmap(Qt::ReturnByValue).width() <= view.ui.label->contentsRect().width());
}

void ResultWindowsTest::showImageWithoutPathShowsNothing()
{
    ShowImage view;
    QSignalSpy exported(&view, &ShowImage::DaoChu);
    QSignalSpy deleted(&view, &ShowImage::ShanShu);
    view.Information(QString(), 0);
    QVERIFY(!view.isVisible());
    // click() also works on a button whose window is hidden, so the zero counts below come from
    // the view holding back without a path.
    view.ui.pushButton->click();
    view.ui.pushButton_2->click();
    QCOMPARE(exported.size(), 0);
    QCOMPARE(deleted.size(), 0);
}

void ResultWindowsTest::showImageButtonsActOnlyOnAPicture()
{
    const QString path = Fixtures::makeImage(m_dir.filePath("a#2025-01-31_14_05_09.jpeg"), 64, 48);
    ShowImage view;
    QSignalSpy exported(&view, &ShowImage::DaoChu);
    QSignalSpy deleted(&view, &ShowImage::ShanShu);

    view.Information(path, 3);
    view.ui.pushButton->click();
    QCOMPARE(exported.size(), 1);
    QCOMPARE(exported.at(0).at(0).toString(), path);
    QVERIFY(!view.isVisible()); // export hides the view

    // The export hid the view, so the picture has to be handed over again before the delete button
    // is tried. The 3 comes back as the second argument of the delete signal.
    view.Information(path, 3);
    view.ui.pushButton_2->click();
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(1).toInt(), 3);
    QVERIFY(!view.isVisible());

    // While the next picture is made, the buttons must not act on this one.
    view.Information(path, 3);
    view.showWaiting();
    QCOMPARE(view.ui.label_2->text(), QStringLiteral("请稍后..."));
    QVERIFY(view.ui.label_3->isVisible());
    QVERIFY(view.ui.label->pixmap(Qt::ReturnByValue).isNull());
    view.ui.pushButton->click();
    view.ui.pushButton_2->click();
    QCOMPARE(exported.size(), 1);
    QCOMPARE(deleted.size(), 1);
    QVERIFY(view.isVisible());
}

void ResultWindowsTest::unreadablePictureStillGetsDetails()
{
    ShowImage view;
    view.Information(m_dir.filePath("missing.jpeg"), 0);
    QCOMPARE(view.ui.label_2->text(),
             QStringLiteral("名字:missing.jpeg 尺寸:0*0 大小:0.000MB 宽度:0像素 高度:0像素"));
    QVERIFY(view.isVisible());

    const QString bogus = Fixtures::makeBogusImage(m_dir.filePath("bogus.jpeg"));
    view.Information(bogus, 0);
    // A size under 0.0005 MiB, about 524 bytes, rounds to 0.000MB, so the bogus file has to stay
    // that small for this text.
    QVERIFY(view.ui.label_2->text().startsWith(QStringLiteral("名字:bogus.jpeg 尺寸:0*0 大小:0.000MB")));
}

void ResultWindowsTest::tileNameBreaksOnceAt170Pixels_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("short") << "猫#2025-01-31_14_05_09.jpeg";
    QTest::newRow("long latin") << "abcdefghijklmnopqrstuvwxyz0123456789#2025-01-31_14_05_09.jpeg";
    // At 12 pixels a character, forty full-width ones take about 480 pixels, more than two lines
    // of 170. One break is still expected, which leaves the second line too wide.
    QTest::newRow("long CJK, past two lines") << QString(40, QChar(0x732B)) + "#2025-01-31_14_05_09.jpeg";
}

void ResultWindowsTest::tileNameBreaksOnceAt170Pixels()
{
    QFETCH(QString, name);
    const QString path = Fixtures::makeImage(m_dir.filePath(name), 80, 60);
    QVERIFY(!path.isEmpty());
    AITurn tile;
    tile.setPicture(path, 0);
    const QString shown = tile.ui.label_4->text();
    // Measuring with the label's own font lets the expected break follow whatever font the machine
    // supplies, instead of a fixed character count.
    const QFontMetrics metrics(tile.ui.label_4->font());
    QCOMPARE(tile.ui.label_4->font().pixelSize(), 12); // the form's font, not the default
    QString joined = shown;
    joined.remove(QLatin1Char('\n'));
    QCOMPARE(joined, name); // no character lost
    if (metrics.horizontalAdvance(name) <= 170) {
        QCOMPARE(shown, name);
        return;
    }
    QCOMPARE(shown.count(QLatin1Char('\n')), 1);
    const QString first = shown.section(QLatin1Char('\n'), 0, 0);
    QVERIFY(metrics.horizontalAdvance(first) <= 170);
    // The break comes as late as possible: the first line fits, and one more character would pass
    // 170. The line break is not part of name, so index first.size() is the first character of the
    // second line.
    QVERIFY(metrics.horizontalAdvance(first + name.at(first.size())) > 170);
}

void ResultWindowsTest::tileShowsPictureAndReports()
{
    const QString path = Fixtures::makeImage(m_dir.filePath("t#2025-01-31_14_05_09.jpeg"), 350, 200);
    AITurn tile;
    QCOMPARE(tile.size(), QSize(175, 135));
    QCOMPARE(tile.ui.stackedWidget->currentWidget(), tile.ui.page_4);
    QSignalSpy opened(&tile, &AITurn::SendPath);
    QSignalSpy exported(&tile, &AITurn::Daochu);
    QSignalSpy deleted(&tile, &AITurn::ShanChu);
    tile.setPicture(path, 0);
    QVERIFY(tile.ui.label->isHidden());
    QVERIFY(!tile.ui.label_3->pixmap(Qt::ReturnByValue).isNull());
    // 350 x 200 halves exactly to 175 x 100, so both the scaling and the kept aspect ratio show in
    // one comparison.
    QCOMPARE(tile.ui.label_3->pixmap(Qt::ReturnByValue).size(), QSize(175, 100));

    // Emitting the widget's signals by hand switches between the button page and the resting page
    // without needing pointer movement.
    emit tile.ui.widget->ShowPushButton();
    QCOMPARE(tile.ui.stackedWidget->currentWidget(), tile.ui.page_3);
    emit tile.ui.widget->ShowLabel();
    QCOMPARE(tile.ui.stackedWidget->currentWidget(), tile.ui.page_4);

    // isVisible is false for a tile that was not shown, so the check after the export would mean
    // nothing without this.
    tile.show();
    tile.ui.pushButton_3->click();
    QCOMPARE(exported.size(), 1);
    QVERIFY(tile.isVisible()); // export on a tile hides nothing
    tile.ui.pushButton_4->click();
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), path);
    QTest::mouseClick(tile.ui.label_3, Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), path);
}

void ResultWindowsTest::emptyTileStillReportsItsPress()
{
    AITurn tile;
    QSignalSpy opened(&tile, &AITurn::SendPath);
    QSignalSpy exported(&tile, &AITurn::Daochu);
    QSignalSpy deleted(&tile, &AITurn::ShanChu);
    // A press on a tile without a picture is still reported, with an empty path, whereas export
    // and delete stay silent. Receivers of SendPath therefore have to cope with an empty string.
    QTest::mouseClick(tile.ui.label_3, Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), QString());
    tile.ui.pushButton_3->click();
    tile.ui.pushButton_4->click();
    QCOMPARE(exported.size(), 0);
    QCOMPARE(deleted.size(), 0);
}

void ResultWindowsTest::myLabelReportsLeftPressesOnly()
{
    MyLabel label;
    QSignalSpy clicked(&label, &MyLabel::SendClicked);
    // The capture has to exist before the clicks, because a left press also writes a debug line
    // that is checked at the end.
    DebugLines lines;
    QTest::mouseClick(&label, Qt::RightButton);
    QCOMPARE(clicked.size(), 0);
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QVERIFY(lines.all().contains("push"));
}

void ResultWindowsTest::aiFinishedOpensTheFolder()
{
    UrlCatcher opened({QStringLiteral("file")});
    AIFinished notice;
    QVERIFY(notice.windowFlags() & Qt::WindowStaysOnTopHint);
    // Neither this picture nor its folder is created. The notice works from the path text alone
    // and opens the parent, so .../导出/a#... leads to .../导出.
    notice.m_path = m_dir.filePath("导出/a#2025-01-31_14_05_09.jpeg");
    notice.show();
    DebugLines lines;
    notice.ui.pushButton_2->click();
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath("导出"))});
    QVERIFY(!notice.isVisible());
    QVERIFY(lines.all().contains("成功打开路径: "));
}

// Renders the three forms with saveFormShot and asserts nothing itself.
void ResultWindowsTest::screenshots()
{
    const QString path = Fixtures::makePhotoLike(m_dir.filePath("一只...#2025-01-31_14_05_09.jpeg"), 1024, 1024);
    ShowImage view;
    view.Information(path, 0);
    saveFormShot(&view, "showimage");
    AITurn tile;
    tile.setPicture(path, 0);
    saveFormShot(&tile, "aiturn");
    AIFinished notice;
    saveFormShot(&notice, "aifinished");
}

QTEST_MAIN(ResultWindowsTest)
#include "tst_resultwindows.moc"
