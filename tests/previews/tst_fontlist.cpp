// The text watermark's font list, built from fixture font folders of real font files
// and from this system's own fonts.
#include "draw.h"
#include "ui_draw.h"

#include "programfolder.h"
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
// Built from kDejaVu, so it has to stay below it: globals of one file are initialised in the order
// they are written.
const QString kSerif = kDejaVu + QStringLiteral("DejaVuSerif.ttf");

// Keeps the order of m_fonts, so comparing the result checks the order of the list as well as its
// contents.
QStringList listedPaths(const draw &window)
{
    QStringList paths;
    for (const FontEntry &font : window.m_fonts)
        paths << font.path;
    return paths;
}

// Returns the first entry with that name; an unlisted name gives a null string, which then fails
// the caller's comparison with a real path.
QString pathOf(const draw &window, const QString &displayName)
{
    for (const FontEntry &font : window.m_fonts) {
        if (font.displayName == displayName)
            return font.path;
    }
    return QString();
}
}

class FontListTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void listsOneEntryPerFamilyInPathOrder();
    void emptyFolderListsOnlyTheDefaultFont();
    void noUsableFontKeepsTheDefaultFont();
    void styleWordsInFileNames_data();
    void styleWordsInFileNames();
    void regularFileStandsForItsFamily();
    void thisSystemsList();
    void displayNames_data();
    void displayNames();
    void systemFoldersByDefault();

private:
    bool place(const QString &from, const QString &to);
    QTemporaryDir m_fonts;
};

void FontListTest::initTestCase()
{
    // A skip here in initTestCase skips the whole class. The tests copy these files or expect
    // their family names, so a machine without one of them could not give the expected lists.
    for (const QString &needed : {kDejaVu + "DejaVuSans.ttf", kDejaVu + "DejaVuSans-Bold.ttf",
                                  kDejaVu + "DejaVuSansMono.ttf", kZenHei, kSerif}) {
        if (!QFileInfo::exists(needed))
            QSKIP(qPrintable(needed + QStringLiteral(" is not installed")));
    }
    QVERIFY(m_fonts.isValid());
}

void FontListTest::cleanup()
{
    // The folder override and the program folder are not tied to a window and would carry over
    // into the next test. QtTest runs cleanup after each function and data row, also after a
    // failed one, so the reset belongs here.
    draw::setFontFoldersForTesting({});
    Platform::setProgramFolder(QString());
    // removeRecursively deletes the folder itself too, so it is made again under the same path for
    // the next test; m_fonts goes on owning it.
    QDir(m_fonts.path()).removeRecursively();
    QDir().mkpath(m_fonts.path());
}

bool FontListTest::place(const QString &from, const QString &to)
{
    // The target may name subfolders, which are made first. QFile::copy does not overwrite, so
    // placing two files under one name in a test returns false.
    const QString target = m_fonts.filePath(to);
    return QDir().mkpath(QFileInfo(target).path()) && QFile::copy(from, target);
}

void FontListTest::listsOneEntryPerFamilyInPathOrder()
{
    // Listed: the default font first (a collection: its first family), then DejaVu Sans
    // (whose plain style Qt calls "Book") and DejaVu Sans Mono. Left out: a bold file, a
    // second file of a family already listed, a name with "it" inside a word, something
    // that is no font, a file of another kind, and a second copy of the default font's family.
    QVERIFY(place(kDejaVu + "DejaVuSans.ttf", "a/DejaVuSans.ttf"));
    QVERIFY(place(kDejaVu + "DejaVuSans-Bold.ttf", "b/DejaVuSans-Bold.ttf"));
    QVERIFY(place(kDejaVu + "DejaVuSans.ttf", "b/SansCopy.ttf"));
    QVERIFY(place(kDejaVu + "DejaVuSansMono.ttf", "d/DejaVuSansMono.ttf"));
    // The font data is usable here and in g/Serif.otf below; the name keeps out the one and the
    // suffix the other, so DejaVu Serif is missing from the expected names.
    QVERIFY(place(kSerif, "e/SerifKit.ttf"));
    QFile broken(m_fonts.filePath(QStringLiteral("f/Broken.ttf")));
    QVERIFY(QDir().mkpath(m_fonts.filePath(QStringLiteral("f"))) && broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();
    QVERIFY(place(kSerif, "g/Serif.otf"));
    // The default font itself, reached again through a link: listed once.
    QVERIFY(QFile::link(Platform::defaultWatermarkFont(), m_fonts.filePath("h-zenhei.ttc")));

    draw::setFontFoldersForTesting({m_fonts.path()});
    draw window;

    QStringList names;
    for (const FontEntry &font : qAsConst(window.m_fonts)) {
        names << font.displayName;
        QCOMPARE(font.fileName, QFileInfo(font.path).fileName());
    }
    const QStringList paths = listedPaths(window);
    QCOMPARE(names, (QStringList{"文泉驿正黑", "DejaVu Sans", "DejaVu Sans Mono"}));
    // a/DejaVuSans.ttf and b/SansCopy.ttf hold the same family; the one whose path sorts first is
    // kept.
    QCOMPARE(paths, (QStringList{Platform::defaultWatermarkFont(), m_fonts.filePath("a/DejaVuSans.ttf"),
                                 m_fonts.filePath("d/DejaVuSansMono.ttf")}));

    QComboBox *combo = window.ui->comboBox_13;
    QCOMPARE(combo->count(), 3);
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemText(i), names.at(i));
        QCOMPARE(combo->itemData(i, Qt::ToolTipRole).toString(), names.at(i));
    }
    QCOMPARE(combo->view()->textElideMode(), Qt::ElideNone);
    QVERIFY(combo->itemDelegate()->inherits("NoElideDelegate"));
    // The first font, the one that draws Chinese, is the watermark's font from the start.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(window.m_fontPath, Platform::defaultWatermarkFont());

    // Index 2 is DejaVu Sans Mono. Selecting it from code has to move m_fontPath as well, so that
    // the combo box and the path name the same font.
    combo->setCurrentIndex(2);
    QCOMPARE(window.m_fontPath, paths.at(2));
}

void FontListTest::emptyFolderListsOnlyTheDefaultFont()
{
    // A folder that exists but holds nothing differs from passing an empty list: {} would bring
    // the system's folders back.
    QTemporaryDir empty;
    draw::setFontFoldersForTesting({empty.path()});
    draw window;
    QCOMPARE(listedPaths(window), QStringList{Platform::defaultWatermarkFont()});
    QCOMPARE(window.ui->comboBox_13->count(), 1);
    QCOMPARE(window.m_fontPath, Platform::defaultWatermarkFont());
}

void FontListTest::noUsableFontKeepsTheDefaultFont()
{
    // A "simhei.ttf" beside the program is the default, even when it turns out to be no font.
    QTemporaryDir program;
    QFile fake(program.filePath(QStringLiteral("simhei.ttf")));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("not a font either");
    fake.close();
    // Both settings come before the window, because the font list and m_fontPath are checked as
    // its constructor leaves them.
    Platform::setProgramFolder(program.path());
    QTemporaryDir empty;
    draw::setFontFoldersForTesting({empty.path()});

    draw window;
    QVERIFY(window.m_fonts.isEmpty());
    QCOMPARE(window.ui->comboBox_13->count(), 0);
    QCOMPARE(window.m_fontPath, program.filePath(QStringLiteral("simhei.ttf")));
}

void FontListTest::styleWordsInFileNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("listed");

    QTest::newRow("plain") << "Serif.ttf" << true;
    QTest::newRow("regular") << "Serif-Regular.ttf" << true;
    QTest::newRow("book is the plain style") << "Serif-Book.ttf" << true;
    QTest::newRow("bold") << "Serif-Bold.ttf" << false;
    QTest::newRow("bd, any case") << "SERIFBD.TTF" << false;
    QTest::newRow("italic") << "Serif-Italic.ttf" << false;
    // The letters "it" count as a style word inside a longer word too, so "Kitten" is left out
    // like an italic file.
    QTest::newRow("it inside a word") << "Kitten.ttf" << false;
    QTest::newRow("oblique") << "Serif-Oblique.ttf" << false;
    QTest::newRow("condensed") << "SerifCondensed.ttf" << false;
    QTest::newRow("extralight") << "Serif-ExtraLight.ttf" << false;
    QTest::newRow("thin") << "Serif-Thin.ttf" << false;
    // The bytes are still a single font; the .ttc suffix alone must not keep it out.
    QTest::newRow("collection suffix") << "Serif.ttc" << true;
}

void FontListTest::styleWordsInFileNames()
{
    QFETCH(QString, fileName);
    QFETCH(bool, listed);
    // Each row places the same usable DejaVu Serif file, so only the file name can decide whether
    // it is listed.
    QVERIFY(place(kSerif, fileName));
    draw::setFontFoldersForTesting({m_fonts.path()});
    draw window;
    // The default font always leads; the fixture's file follows when it is listed.
    QStringList expected{Platform::defaultWatermarkFont()};
    if (listed)
        expected << m_fonts.filePath(fileName);
    QCOMPARE(listedPaths(window), expected);
}

void FontListTest::regularFileStandsForItsFamily()
{
    // In path order the variants come before the regular file; none of them stands for
    // the family, which would draw every watermark slanted, thin or narrow.
    for (const QString name : {"DejaVuSans-Bold.ttf", "DejaVuSans-BoldOblique.ttf", "DejaVuSans-ExtraLight.ttf",
                                "DejaVuSans-Oblique.ttf", "DejaVuSans.ttf", "DejaVuSansCondensed.ttf",
                                "DejaVuSansCondensed-Oblique.ttf", "DejaVuSansMono-Oblique.ttf",
                                "DejaVuSansMono.ttf"}) {
        if (!QFileInfo::exists(kDejaVu + name))
            QSKIP(qPrintable(kDejaVu + name + QStringLiteral(" is not installed")));
        // '-' sorts before '.', so DejaVuSans-Bold.ttf comes ahead of DejaVuSans.ttf; simply
        // taking the first file of the family would pick the bold one.
        QVERIFY(place(kDejaVu + name, QStringLiteral("dejavu/") + name));
    }
    draw::setFontFoldersForTesting({m_fonts.path()});
    draw window;
    QCOMPARE(pathOf(window, "DejaVu Sans"), m_fonts.filePath("dejavu/DejaVuSans.ttf"));
    QCOMPARE(pathOf(window, "DejaVu Sans Mono"), m_fonts.filePath("dejavu/DejaVuSansMono.ttf"));
    // Nine files shrink to two families, and the default font leads: three entries.
    QCOMPARE(window.m_fonts.size(), 3);
}

void FontListTest::thisSystemsList()
{
    // The system's own folders, as a user's start builds the list.
    draw window;
    // No override is set here, so this depends on cleanup having lifted the one of the test
    // before.
    QVERIFY(!window.m_fonts.isEmpty());
    QCOMPARE(window.m_fonts.first().path, Platform::defaultWatermarkFont());
    QCOMPARE(window.ui->comboBox_13->currentIndex(), 0);
    QCOMPARE(window.m_fontPath, Platform::defaultWatermarkFont());
    QCOMPARE(pathOf(window, "DejaVu Sans"), kDejaVu + "DejaVuSans.ttf");
    QCOMPARE(pathOf(window, "DejaVu Sans Mono"), kDejaVu + "DejaVuSansMono.ttf");
    QCOMPARE(pathOf(window, "DejaVu Serif"), kDejaVu + "DejaVuSerif.ttf");
    // Each file once, each family once.
    QStringList paths = listedPaths(window);
    paths.removeDuplicates();
    // removeDuplicates shortens the list only if a path occurs twice, so equal sizes mean each
    // path is listed once.
    QCOMPARE(paths.size(), window.m_fonts.size());
}

void FontListTest::displayNames_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("shown");
    QTest::newRow("SimSun") << "SimSun" << "宋体";
    QTest::newRow("Microsoft YaHei Light") << "Microsoft YaHei Light" << "微软正雅黑";
    QTest::newRow("Adobe Heiti Std") << "Adobe Heiti Std" << "Adobe 黑体 Std";
    QTest::newRow("own name") << "Arial" << "Arial";
    QTest::newRow("the default font's stand-in") << "WenQuanYi Zen Hei" << "文泉驿正黑";
    QTest::newRow("case matters") << "simsun" << "";
    QTest::newRow("not in the table") << "DejaVu Sans" << "";
}

void FontListTest::displayNames()
{
    QFETCH(QString, family);
    QFETCH(QString, shown);
    QTemporaryDir empty;
    // fontDisplayName is a member of the window, so one has to be built; the empty folder keeps
    // the system's fonts out of it.
    draw::setFontFoldersForTesting({empty.path()});
    draw window;
    QCOMPARE(window.fontDisplayName(family), shown);
}

void FontListTest::systemFoldersByDefault()
{
    const QString home = QDir::homePath();
    // The lists are compared element by element, so the order of the folders is fixed too, and the
    // two home entries follow the user running the test.
    QCOMPARE(draw::fontFolders(), (QStringList{"/usr/share/fonts", "/usr/local/share/fonts",
                                               home + "/.local/share/fonts", home + "/.fonts"}));
    draw::setFontFoldersForTesting({"/x"});
    QCOMPARE(draw::fontFolders(), QStringList{"/x"});
    // An empty list lifts the override; cleanup counts on this.
    draw::setFontFoldersForTesting({});
    QCOMPARE(draw::fontFolders(), Platform::systemFontFolders());
}

QTEST_MAIN(FontListTest)
#include "tst_fontlist.moc"
