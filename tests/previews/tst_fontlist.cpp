// The text watermark's font list, built from a fixture font folder of real font files.
#include "draw.h"
#include "ui_draw.h"

#include "watermarkfont.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
const QString kZenHei = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
const QString kNotoMono = QStringLiteral("/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf");
}

class FontListTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void listsOneEntryPerFamilyInPathOrder();
    void emptyFolderKeepsTheDefaultFont();
    void displayNames_data();
    void displayNames();
    void systemFoldersByDefault();

private:
    bool place(const QString &from, const QString &to);
    QTemporaryDir m_fonts;
};

void FontListTest::initTestCase()
{
    for (const QString &needed : {kDejaVu + "DejaVuSans.ttf", kDejaVu + "DejaVuSans-Bold.ttf",
                                  kDejaVu + "DejaVuSansMono.ttf", kZenHei, kNotoMono}) {
        if (!QFileInfo::exists(needed))
            QSKIP(qPrintable(needed + QStringLiteral(" is not installed")));
    }
    QVERIFY(m_fonts.isValid());
}

void FontListTest::cleanup()
{
    draw::setFontFoldersForTesting({});
}

bool FontListTest::place(const QString &from, const QString &to)
{
    const QString target = m_fonts.filePath(to);
    return QDir().mkpath(QFileInfo(target).path()) && QFile::copy(from, target);
}

void FontListTest::listsOneEntryPerFamilyInPathOrder()
{
    // Listed: DejaVu Sans (whose plain style Qt calls "Book"), Zen Hei (a collection:
    // its first family), DejaVu Sans Mono. Left out: a bold file, a second file of a
    // family already listed, a name with "it" inside a word, something that is no font,
    // and a file of another kind.
    QVERIFY(place(kDejaVu + "DejaVuSans.ttf", "a/DejaVuSans.ttf"));
    QVERIFY(place(kDejaVu + "DejaVuSans-Bold.ttf", "b/DejaVuSans-Bold.ttf"));
    QVERIFY(place(kDejaVu + "DejaVuSans.ttf", "b/SansCopy.ttf"));
    QVERIFY(place(kZenHei, "c/deeper/wqy-zenhei.ttc"));
    QVERIFY(place(kDejaVu + "DejaVuSansMono.ttf", "d/DejaVuSansMono.ttf"));
    QVERIFY(place(kNotoMono, "e/MonoKit.ttf"));
    QFile broken(m_fonts.filePath(QStringLiteral("f/Broken.ttf")));
    QVERIFY(QDir().mkpath(m_fonts.filePath(QStringLiteral("f"))) && broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();
    QVERIFY(place(kNotoMono, "g/NotoMono.otf"));

    draw::setFontFoldersForTesting({m_fonts.path()});
    draw window;

    QStringList names;
    QStringList paths;
    for (const FontEntry &font : qAsConst(window.m_fonts)) {
        names << font.displayName;
        paths << font.path;
        QCOMPARE(font.fileName, QFileInfo(font.path).fileName());
    }
    QCOMPARE(names, (QStringList{"DejaVu Sans", "WenQuanYi Zen Hei", "DejaVu Sans Mono"}));
    QCOMPARE(paths, (QStringList{m_fonts.filePath("a/DejaVuSans.ttf"), m_fonts.filePath("c/deeper/wqy-zenhei.ttc"),
                                 m_fonts.filePath("d/DejaVuSansMono.ttf")}));

    QComboBox *combo = window.ui->comboBox_13;
    QCOMPARE(combo->count(), 3);
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemText(i), names.at(i));
        QCOMPARE(combo->itemData(i, Qt::ToolTipRole).toString(), names.at(i));
    }
    QCOMPARE(combo->view()->textElideMode(), Qt::ElideNone);
    QVERIFY(combo->itemDelegate()->inherits("NoElideDelegate"));
    // The first font is the watermark's font from the start.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(window.m_fontPath, paths.first());

    combo->setCurrentIndex(2);
    QCOMPARE(window.m_fontPath, paths.at(2));
}

void FontListTest::emptyFolderKeepsTheDefaultFont()
{
    QTemporaryDir empty;
    draw::setFontFoldersForTesting({empty.path()});
    draw window;
    QVERIFY(window.m_fonts.isEmpty());
    QCOMPARE(window.ui->comboBox_13->count(), 0);
    QCOMPARE(window.m_fontPath, Platform::defaultWatermarkFont());
}

void FontListTest::displayNames_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("shown");
    QTest::newRow("SimSun") << "SimSun" << "宋体";
    QTest::newRow("Microsoft YaHei Light") << "Microsoft YaHei Light" << "微软正雅黑";
    QTest::newRow("Adobe Heiti Std") << "Adobe Heiti Std" << "Adobe 黑体 Std";
    QTest::newRow("own name") << "Arial" << "Arial";
    QTest::newRow("case matters") << "simsun" << "";
    QTest::newRow("not in the table") << "DejaVu Sans" << "";
}

void FontListTest::displayNames()
{
    QFETCH(QString, family);
    QFETCH(QString, shown);
    QTemporaryDir empty;
    draw::setFontFoldersForTesting({empty.path()});
    draw window;
    QCOMPARE(window.fontDisplayName(family), shown);
}

void FontListTest::systemFoldersByDefault()
{
    const QString home = QDir::homePath();
    QCOMPARE(draw::fontFolders(), (QStringList{"/usr/share/fonts", "/usr/local/share/fonts",
                                               home + "/.local/share/fonts", home + "/.fonts"}));
}

QTEST_MAIN(FontListTest)
#include "tst_fontlist.moc"
