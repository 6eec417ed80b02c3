// The font list of the text watermark: one entry per installed font file, style
// variants left out, common Chinese families under their Chinese names.
#include "draw.h"
#include "ui_draw.h"

#include "noelidedelegate.h"
#include "watermarkfont.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// Shared by all draw objects, since it belongs to the file and not to a window. An empty list
// means that no override is set.
QStringList g_testFontFolders;

// The Windows style words, then those that Linux font files carry as well, so an oblique
// or condensed file never stands for its family.
const QStringList kStyleWords{QStringLiteral("bold"),      QStringLiteral("italic"),    QStringLiteral("bd"),
                              QStringLiteral("it"),        QStringLiteral("black"),     QStringLiteral("light"),
                              QStringLiteral("heavy"),     QStringLiteral("medium"),    QStringLiteral("semibold"),
                              QStringLiteral("extrabold"), QStringLiteral("oblique"),   QStringLiteral("condensed"),
                              QStringLiteral("extralight"), QStringLiteral("thin")};

// Display name -> family.
const QMap<QString, QString> &displayNames()
{
    // Built on the first call and kept until the program ends; later calls return a reference to
    // the same map. The lambda is needed because the map is filled in two steps and is const
    // afterwards.
    static const QMap<QString, QString> names = [] {
        QMap<QString, QString> map{
            {QStringLiteral("微软正黑体"), QStringLiteral("Microsoft JhengHei UI Light")},
            {QStringLiteral("微软正雅黑"), QStringLiteral("Microsoft YaHei Light")},
            {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")},
            {QStringLiteral("宋体"), QStringLiteral("SimSun")},
            {QStringLiteral("新宋体"), QStringLiteral("NSimSun")},
            {QStringLiteral("黑体"), QStringLiteral("SimHei")},
            {QStringLiteral("楷体"), QStringLiteral("KaiTi")},
            {QStringLiteral("仿宋"), QStringLiteral("FangSong")},
            {QStringLiteral("隶书"), QStringLiteral("LiSu")},
            {QStringLiteral("幼圆"), QStringLiteral("YouYuan")},
            {QStringLiteral("方正舒体"), QStringLiteral("FZShuTi")},
            {QStringLiteral("方正姚体"), QStringLiteral("FZYaoTi")},
            {QStringLiteral("华文细黑"), QStringLiteral("STXihei")},
            {QStringLiteral("华文楷体"), QStringLiteral("STKaiti")},
            {QStringLiteral("华文宋体"), QStringLiteral("STSong")},
            {QStringLiteral("华文仿宋"), QStringLiteral("STFangsong")},
            {QStringLiteral("华文中宋"), QStringLiteral("STZhongsong")},
            {QStringLiteral("华文琥珀"), QStringLiteral("STHupo")},
            {QStringLiteral("华文新魏"), QStringLiteral("STXinwei")},
            {QStringLiteral("华文隶书"), QStringLiteral("STLiti")},
            {QStringLiteral("华文行楷"), QStringLiteral("STXingkai")},
            {QStringLiteral("华文彩云"), QStringLiteral("STCaiyun")},
            {QStringLiteral("Adobe 楷体 Std"), QStringLiteral("Adobe Kaiti Std")},
            {QStringLiteral("Adobe 宋体 Std"), QStringLiteral("Adobe Song Std")},
            {QStringLiteral("Adobe 黑体 Std"), QStringLiteral("Adobe Heiti Std")},
            {QStringLiteral("Adobe 仿宋 Std"), QStringLiteral("Adobe Fangsong Std")},
            {QStringLiteral("方正书宋"), QStringLiteral("FZShuSong")},
            {QStringLiteral("方正仿宋"), QStringLiteral("FZFangSong")},
            {QStringLiteral("方正楷体"), QStringLiteral("FZKaiTi")},
            {QStringLiteral("方正黑体"), QStringLiteral("FZHeiTi")},
            {QStringLiteral("方正报宋"), QStringLiteral("FZBaoSong")},
            {QStringLiteral("方正小标宋"), QStringLiteral("FZXiaoBiaoSong")},
            {QStringLiteral("方正大标宋"), QStringLiteral("FZDaBiaoSong")},
            {QStringLiteral("汉仪书宋"), QStringLiteral("HYShuSong")},
            {QStringLiteral("汉仪中宋"), QStringLiteral("HYZhongSong")},
            {QStringLiteral("汉仪报宋"), QStringLiteral("HYBaoSong")},
            {QStringLiteral("汉仪楷体"), QStringLiteral("HYKaiTi")},
            {QStringLiteral("汉仪仿宋"), QStringLiteral("HYFangSong")},
            {QStringLiteral("汉仪黑体"), QStringLiteral("HYHeiTi")},
            // The Linux stand-in for SimHei, the default watermark font, under the Chinese
            // name the font file itself carries: its English name does not fit the combo.
            {QStringLiteral("文泉驿正黑"), QStringLiteral("WenQuanYi Zen Hei")},
        };
        const QStringList ownNames{
            QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Calibri"),
            QStringLiteral("Verdana"), QStringLiteral("Tahoma"), QStringLiteral("Segoe UI"),
            QStringLiteral("Georgia"), QStringLiteral("Courier New"), QStringLiteral("Impact"),
            QStringLiteral("Comic Sans MS"), QStringLiteral("Palatino Linotype"), QStringLiteral("Garamond"),
            QStringLiteral("Trebuchet MS"), QStringLiteral("Arial Black"), QStringLiteral("Lucida Sans Unicode"),
            QStringLiteral("Symbol"), QStringLiteral("Wingdings"), QStringLiteral("Wingdings 2"),
            QStringLiteral("Wingdings 3"), QStringLiteral("Webdings"), QStringLiteral("Modern"),
            QStringLiteral("Roman"), QStringLiteral("Script"), QStringLiteral("Adobe Garamond Pro"),
            QStringLiteral("Adobe Caslon Pro"), QStringLiteral("Myriad Pro"), QStringLiteral("Minion Pro")};
        // Here key and value are the same text, so fontDisplayName returns the family itself for
        // these instead of the empty string that it gives for an unknown family.
        for (const QString &family : ownNames)
            map.insert(family, family);
        return map;
    }();
    return names;
}

// The family without its style words, so "X Light" and "X" count as one family.
QString familyKey(QString family)
{
    // Words are removed in list order, wherever they occur and in either case, together with the
    // blanks around them. "Microsoft YaHei Light" becomes "Microsoft YaHei", and "Arial Black"
    // becomes "Arial". "italic" has to stand before "it" in the list, or the shorter word would be
    // cut out of it and leave "alic" behind. The result only serves for comparing; the combo shows
    // the family name or its display name.
    for (const QString &word : kStyleWords) {
        family.remove(QRegularExpression(QStringLiteral("\\s*") + word + QStringLiteral("\\s*"),
                                         QRegularExpression::CaseInsensitiveOption));
    }
    return family;
}

// Judges by the file name alone, so it also catches a bold file whose family name is the plain
// one: "arialbd.ttf" contains "bd" and counts as a variant, "arial.ttf" does not.
bool isStyleVariantFile(const QString &fileName)
{
    // Only the file name is lowered, so the entries of kStyleWords have to be lower case to be
    // found here.
    const QString lower = fileName.toLower();
    for (const QString &word : kStyleWords) {
        if (lower.contains(word))
            return true;
    }
    return false;
}

// Qt names some families' plain style "Book" instead of "Regular".
bool hasRegularStyle(const QString &family)
{
    // The styles come from Qt's font database, so a font file has to be registered before its
    // family is asked about; loadFontList does that with addApplicationFont.
    const QStringList styles = QFontDatabase().styles(family);
    // A family for which Qt reports no styles passes. Otherwise one style must equal one of these
    // names exactly; a longer name that merely contains "Regular" does not count.
    return styles.isEmpty() || styles.contains(QStringLiteral("Regular")) || styles.contains(QStringLiteral("常规"))
        || styles.contains(QStringLiteral("Book"));
}

} // namespace

// A test override replaces the system folders entirely; the two lists are not merged.
QStringList draw::fontFolders()
{
    if (!g_testFontFolders.isEmpty())
        return g_testFontFolders;
    return Platform::systemFontFolders();
}

// Takes effect at the next loadFontList; fonts already listed stay. Passing an empty list brings
// the system folders back.
void draw::setFontFoldersForTesting(const QStringList &folders)
{
    g_testFontFolders = folders;
}

QString draw::fontDisplayName(const QString &family) const
{
    // The map is keyed by display name, so finding a family means walking through the values. The
    // comparison is exact: "SimSun" gives "宋体", while a family that is not in the map gives an
    // empty string, which loadFontList replaces with the family name.
    const QMap<QString, QString> &names = displayNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == family)
            return it.key();
    }
    return QString();
}

// Registers each font file with Qt, takes at most one family from it, and then fills the combo
// from m_fonts. Neither m_fonts nor the combo is cleared first, so both are expected to be empty
// on entry.
void draw::loadFontList()
{
    // Spans all files, so the first file that passes the checks stands for its family, and the
    // order of watermarkFontFiles decides between several candidates.
    QSet<QString> seenKeys;
    for (const QString &path : Platform::watermarkFontFiles(fontFolders())) {
        const int id = QFontDatabase::addApplicationFont(path);
        // Qt returns -1 for a file that it cannot load; such a file is left out and the loop goes
        // on. A file that did load stays registered even if it gets no entry below.
        if (id == -1)
            continue;
        const QString fileName = QFileInfo(path).fileName();
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            const QString key = familyKey(family);
            if (seenKeys.contains(key))
                continue;
            if (isStyleVariantFile(fileName) || !hasRegularStyle(family))
                continue;
            // The key is recorded only once a family is accepted. If "arialbd.ttf" comes before
            // "arial.ttf", it is rejected without marking "Arial" as seen, and the plain file can
            // still be listed.
            seenKeys.insert(key);
            const QString shown = fontDisplayName(family);
            m_fonts.append(FontEntry{shown.isEmpty() ? family : shown, fileName, path});
            // One file gives one entry: of a font collection with several families, the first that
            // passes is listed and the rest are ignored.
            break;
        }
    }

    // Long names show whole.
    ui->comboBox_13->setItemDelegate(new NoElideDelegate(ui->comboBox_13));
    ui->comboBox_13->view()->setTextElideMode(Qt::ElideNone);
    for (const FontEntry &font : qAsConst(m_fonts))
        ui->comboBox_13->addItem(font.displayName);
    for (int i = 0; i < ui->comboBox_13->count(); ++i)
        ui->comboBox_13->setItemData(i, ui->comboBox_13->itemText(i), Qt::ToolTipRole);
}
