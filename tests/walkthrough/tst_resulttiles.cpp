// The text-to-image page as the main window shows it: every result tile of the three
// columns lies whole inside the visible part of its scroll area, so no tile loses the
// end of its name or its delete button at the right edge.
#include "draw.h"
#include "ui_draw.h"

#include "aiturn.h"
#include "fixtures.h"
#include "q_http.h"
#include "ui_aiturn.h"
#include "ui_wordtoimage.h"
#include "wordtoimage.h"

#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

class ResultTilesTest : public QObject
{
    Q_OBJECT
private slots:
    void tilesShowWholeInTheMainWindow_data();
    void tilesShowWholeInTheMainWindow();
};

void ResultTilesTest::tilesShowWholeInTheMainWindow_data()
{
    QTest::addColumn<int>("tiles");
    QTest::newRow("one row") << 3;
    QTest::newRow("enough rows for the scroll bar") << 16;
}

void ResultTilesTest::tilesShowWholeInTheMainWindow()
{
    QFETCH(int, tiles);
    draw window;
    // A logged-in user (the window found none at its start): the window's logged-out
    // reset would clear the tiles every 500 ms.
    sessionToken = "a token";
    const auto loggedOut = qScopeGuard([] { sessionToken.clear(); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ui->stackedWidget_6->setCurrentIndex(1);
    WordToImage *page = window.m_wordToImage;
    for (int i = 0; i < tiles; ++i) {
        const QString path = Fixtures::makeImage(
            page->m_workDir + QStringLiteral("/image_%1#2026-12-18_00_19_2%2.jpeg").arg(i + 1).arg(i % 10), 64, 64);
        QVERIFY(!path.isEmpty());
        page->dealInit(path, 0);
    }
    QTRY_COMPARE(page->m_tileCount, tiles);
    QCOMPARE(page->m_tiles.size(), tiles);

    // The first tile that reaches past the view's width, once the layout has settled.
    QWidget *viewport = page->ui.scrollArea_3->viewport();
    const auto firstCutTile = [&]() -> QString {
        for (int i = 0; i < page->m_tiles.size(); ++i) {
            AITurn *tile = page->m_tiles.at(i)->tile;
            const QRect shown(tile->mapTo(viewport, QPoint(0, 0)), tile->size());
            // Only the width counts: rows below the fold are reached by scrolling.
            if (shown.left() < 0 || shown.right() > viewport->width() - 1)
                return QStringLiteral("tile %1 spans x %2..%3 of a %4 px wide view")
                    .arg(i).arg(shown.left()).arg(shown.right()).arg(viewport->width());
        }
        return QString();
    };
    QTRY_COMPARE(page->ui.scrollArea_3->verticalScrollBar()->isVisible(), tiles > 12);
    QTRY_COMPARE(firstCutTile(), QString());
    QCOMPARE(page->m_tiles.size(), tiles);
}

QTEST_MAIN(ResultTilesTest)
#include "tst_resulttiles.moc"
