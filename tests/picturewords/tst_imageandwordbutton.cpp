/*
 * Checks a card widget that shows a picture, an answer and a file name, mostly by filling it
 * through setData() and then reading its labels or counting its signals. A slot whose name ends in
 * _data builds the rows for the slot of the same name without that ending, and Qt Test runs the
 * latter once per row. Mouse and hover input is simulated, so results depend neither on a real
 * pointer nor on time passing. Each test that needs a card makes its own; only the temporary
 * folder is shared.
 */
#include "fixtures.h"
#include "imageandwordbutton.h"
#include "orientedpictures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QtTest>

class ImageAndWordButtonTest : public QObject
{
    Q_OBJECT

private slots:
    void shortenAnswer_data();
    void shortenAnswer();
    void click_data();
    void click();
    void setDataFillsTheCard();
    void turnedPhotoShowsUpright();
    void pictureThatDoesNotLoadLeavesNoThumbnail();
    void closeAsksToDelete();
    void hoverStyles();
    void shortenedAnswerShowsWhole_data();
    void shortenedAnswerShowsWhole();

private:
    // Holds the pictures the tests write and is removed along with the test object. The tests
    // share it, so each picks file names of its own.
    QTemporaryDir m_dir;
};

// The number of characters kept depends on how many of the first 32 are ideographs. In these rows
// 32 of them keep 32 characters, 28 to 31 keep 33, and 27 or fewer keep 34.
void ImageAndWordButtonTest::shortenAnswer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shown");

    const QString ideographs = QString(40, QChar(0x6625));
    QTest::newRow("40 Latin letters: 34") << QString(40, QLatin1Char('a')) << 34;
    QTest::newRow("32 ideographs first: 32") << ideographs << 32;
    // The first 32 characters are 15 ideographs, "ab" and 15 more ideographs, so the count is 30
    // although the whole text holds 38.
    QTest::newRow("30 ideographs among the first 32: 33")
        << ideographs.left(15) + QStringLiteral("ab") + ideographs.left(23) << 33;
    // This row and the next sit on either side of a step: four letters leave 28 ideographs in the
    // first 32 places, five leave 27, and then one more character is kept.
    QTest::newRow("28 ideographs: 33") << QStringLiteral("abcd") + ideographs.left(36) << 33;
    QTest::newRow("27 ideographs: 34") << QStringLiteral("abcde") + ideographs.left(35) << 34;
    QTest::newRow("ideographs after the first 32 do not count")
        << QString(32, QLatin1Char('a')) + ideographs << 34;
    QTest::newRow("20 characters: whole") << QStringLiteral("twenty characters!!!") << 20;
    // With 31 ideographs counted the result is 33. If U+A000 counted too it would be 32, and if
    // U+9FFF did not count it would be 34.
    QTest::newRow("U+9FFF counts, U+A000 does not")
        << QString(31, QChar(0x9FFF)) + QChar(0xA000) + QString(8, QLatin1Char('z')) << 33;
}

// The expected value is a plain prefix, so an ellipsis or other mark added to the cut answer would
// fail here.
void ImageAndWordButtonTest::shortenAnswer()
{
    QFETCH(QString, text);
    QFETCH(int, shown);
    QCOMPARE(ImageAndWordButton::shortenAnswer(text), text.left(shown));
}

// The press is at (10, 10), and distance is the horizontal plus the vertical move: (12, 12) gives
// 2 + 2 = 4 and still clicks, (13, 12) gives 3 + 2 = 5 and does not.
void ImageAndWordButtonTest::click_data()
{
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("clicked");

    QTest::newRow("small move, quick") << QPoint(12, 12) << 100 << int(Qt::LeftButton) << true;
    QTest::newRow("too far: distance 5") << QPoint(13, 12) << 100 << int(Qt::LeftButton) << false;
    QTest::newRow("too slow: 300 ms") << QPoint(10, 10) << 300 << int(Qt::LeftButton) << false;
    QTest::newRow("just in time: 299 ms") << QPoint(10, 10) << 299 << int(Qt::LeftButton) << true;
    QTest::newRow("right button") << QPoint(10, 10) << 50 << int(Qt::RightButton) << false;
}

void ImageAndWordButtonTest::click()
{
    QFETCH(QPoint, release);
    QFETCH(int, heldMs);
    QFETCH(int, button);
    QFETCH(bool, clicked);

    ImageAndWordButton card;
    card.setData("/no/such/a.png", "q", "A_B_", "a", 3);
    card.show();
    QSignalSpy infor(&card, &ImageAndWordButton::SendInfor);
    const auto mouse = Qt::MouseButton(button);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), mouse, mouse, Qt::NoModifier);
    // Both timestamps are set by hand, so the time held is exactly heldMs and the 299 and 300 ms
    // rows need no waiting.
    press.setTimestamp(100000);
    QApplication::sendEvent(&card, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(release), mouse, Qt::NoButton, Qt::NoModifier);
    up.setTimestamp(100000 + ulong(heldMs));
    QApplication::sendEvent(&card, &up);

    QCOMPARE(infor.count(), clicked ? 1 : 0);
    if (clicked) {
        // The answer goes out exactly as the card got it.
        QCOMPARE(infor.first().at(0).toString(), QStringLiteral("/no/such/a.png"));
        QCOMPARE(infor.first().at(1).toString(), QStringLiteral("q"));
        QCOMPARE(infor.first().at(2).toString(), QStringLiteral("A_B_"));
    }
}

void ImageAndWordButtonTest::setDataFillsTheCard()
{
    ImageAndWordButton card;
    card.show();
    QVERIFY(card.ui.widget_2->isVisible()); // a new card shows its loading look
    QCOMPARE(card.ui.label_3->text(), QStringLiteral("TextLabel"));

    const QString picture = Fixtures::makeImage(m_dir.filePath("p.png"), 120, 60);
    card.setData(picture, QString(), QStringLiteral("春风_碧水_"), QStringLiteral("p_20260101120000"), 9);
    QVERIFY(!card.ui.widget_2->isVisible());
    // Underscores are left out of the shown text and the tooltip, although click() expects them
    // unchanged in the signal.
    QCOMPARE(card.ui.label_3->text(), QStringLiteral("春风碧水"));
    // Tooltips are compared in escaped rich text form, in which characters such as < show as
    // themselves and are not read as markup.
    QCOMPARE(card.ui.label_3->toolTip(), Qt::convertFromPlainText(QStringLiteral("春风碧水")));
    QCOMPARE(card.ui.label_2->text(), QStringLiteral("p_20260101120000.png"));
    QCOMPARE(card.ui.label_2->toolTip(), Qt::convertFromPlainText(picture));
    const QPixmap thumbnail = card.ui.label->pixmap(Qt::ReturnByValue);
    // 120 x 60 scaled by half keeps its 2:1 shape, which gives 60 x 30.
    QCOMPARE(thumbnail.size(), QSize(60, 30));
    QCOMPARE(card.m_id, 9);

    // A long name is cut to the label's width.
    card.setData(picture, QString(), "a_", QString(80, QLatin1Char('W')), 9);
    QVERIFY(card.ui.label_2->text().endsWith(QChar(0x2026)));
    // Measured in the label's own font, because the limit is a width in pixels and not a number of
    // characters.
    QVERIFY(card.ui.label_2->fontMetrics().horizontalAdvance(card.ui.label_2->text()) <= 200);
}

// Orientation 6 asks for a quarter turn, so 120 x 60 stored pixels become a picture 60 wide and
// 120 high. If the tag were ignored, the thumbnail would be wider than high.
void ImageAndWordButtonTest::turnedPhotoShowsUpright()
{
    // A phone's portrait photo: landscape pixels plus an Orientation of 6.
    const QImage stored = OrientedPictures::asymmetric(120, 60);
    const QString picture = OrientedPictures::writeTaggedJpeg(m_dir.filePath("phone.jpg"), stored, 6);
    QVERIFY(!picture.isEmpty());

    ImageAndWordButton card;
    card.show();
    card.setData(picture, QString(), "a_", "phone", 1);
    const QImage shown = card.ui.label->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!shown.isNull());
    QVERIFY2(shown.height() > shown.width(), "the card shows the photo on its side");
    const QImage upright = QPixmap::fromImage(OrientedPictures::upright(stored, 6))
                               .scaled(card.ui.label->contentsRect().size(), Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation)
                               .toImage();
    QCOMPARE(shown.size(), upright.size());
    // The size check alone would accept a quarter turn the wrong way. Comparing pixels catches
    // that, and the tolerance leaves room for JPEG loss and resampling.
    QVERIFY(Fixtures::meanDifference(shown, upright) < 8);
}

// Ideographs can wrap between characters while Latin text wraps at spaces, and their widths
// differ, so each script and a mix of both get a row.
void ImageAndWordButtonTest::shortenedAnswerShowsWhole_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("ideographs") << QString(40, QChar(0x6625)) + "_";
    QTest::newRow("Latin words") << QStringLiteral("spring wind over green water and far hills_");
    QTest::newRow("mixed") << QStringLiteral("春风 spring 碧水 water 远山 hills 白云_");
}

void ImageAndWordButtonTest::shortenedAnswerShowsWhole()
{
    QFETCH(QString, answer);
    ImageAndWordButton card;
    card.show();
    card.setData(QString(), QString(), answer, QStringLiteral("a"), 1);
    QLabel *label = card.ui.label_3;
    // Applies the label's style before measuring; without it the metrics could still be those of a
    // default font.
    label->ensurePolished();
    // The lines the label wraps the shortened answer into fit inside its box.
    const QRect box = label->contentsRect();
    // A height of 10000 sets no practical limit, so the result is the height the wrapped lines
    // need at the box's width.
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, box.width(), 10000),
                                                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                                           label->text());
    QVERIFY2(needed.height() <= box.height(),
             qPrintable(QStringLiteral("%1 px of text in a %2 px box").arg(needed.height()).arg(box.height())));
}

// One card is filled twice. The first thumbnail must be there before its absence means anything:
// the second fill has to clear it and still update both texts.
void ImageAndWordButtonTest::pictureThatDoesNotLoadLeavesNoThumbnail()
{
    ImageAndWordButton card;
    const QString picture = Fixtures::makeImage(m_dir.filePath("first.png"), 60, 60);
    card.setData(picture, QString(), "a_", "first", 1);
    QVERIFY(!card.ui.label->pixmap(Qt::ReturnByValue).isNull());

    const QString bogus = Fixtures::makeBogusImage(m_dir.filePath("second.png"));
    card.setData(bogus, QString(), "b_", "second", 2);
    QVERIFY(card.ui.label->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(card.ui.label_2->text(), QStringLiteral("second.png"));
    QCOMPARE(card.ui.label_3->text(), QStringLiteral("b"));
}

// The spy on SendInfor shows that a click on the button is not also taken as a click on the card.
void ImageAndWordButtonTest::closeAsksToDelete()
{
    ImageAndWordButton card;
    card.setData("/cache/x.png", QString(), "a_", "x", 42);
    QSignalSpy deletes(&card, &ImageAndWordButton::SendShanChu);
    QSignalSpy infor(&card, &ImageAndWordButton::SendInfor);
    QTest::mouseClick(card.ui.pushButton, Qt::LeftButton);
    QCOMPARE(deletes.count(), 1);
    QCOMPARE(deletes.first().at(0).toString(), QStringLiteral("/cache/x.png"));
    QCOMPARE(deletes.first().at(1).toInt(), 42);
    QCOMPARE(infor.count(), 0);

    // Refilled between press and release: the record pressed on is the one asked for.
    QTest::mousePress(card.ui.pushButton, Qt::LeftButton);
    // Changes the data while the button is held, so the release has to use the path and id kept
    // from the press.
    card.setData("/cache/y.png", QString(), "b_", "y", 43);
    QTest::mouseRelease(card.ui.pushButton, Qt::LeftButton);
    QCOMPARE(deletes.count(), 2);
    QCOMPARE(deletes.last().at(0).toString(), QStringLiteral("/cache/x.png"));
    QCOMPARE(deletes.last().at(1).toInt(), 42);
}

// Enter and leave events go straight to the card, so it need not be shown. The resting style is
// compared before and after, since leaving has to restore exactly the same string.
void ImageAndWordButtonTest::hoverStyles()
{
    ImageAndWordButton card;
    const QString resting = QStringLiteral("#widget{background-color: rgba(241, 246, 253,105);border-radius: 10px;}");
    QCOMPARE(card.ui.widget->styleSheet(), resting);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&card, &enter);
    QCOMPARE(card.ui.widget->styleSheet(),
             QStringLiteral("#widget{background-color: rgb(241, 246, 253);border-radius: 10px;}"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&card, &leave);
    QCOMPARE(card.ui.widget->styleSheet(), resting);
}

// QTEST_MAIN supplies the QApplication that widgets need. The moc output is included below because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(ImageAndWordButtonTest)
#include "tst_imageandwordbutton.moc"
