#include "resourceloading.h"

#include <QFont>
#include <QRegularExpression>
#include <QStringList>

namespace {
// WenQuanYi Zen Hei draws its Chinese glyphs a full em wide, so a 16 px caption such as
// "水印类型：" needs 80 px where the form gives 70, and a two-character group title
// overruns its 30 px title margin. At 13 px every option page's caption, combo text and
// group title fits its box.
struct SizeMapping
{
    const char *family;
    int formSize;
    int shownSize;
};
const SizeMapping kSizeMappings[] = {{"SimHei", 16, 13}};
} // namespace

void useCjkFontForFormFamilies()
{
    const QString cjk = QStringLiteral("WenQuanYi Zen Hei");
    const QStringList windowsFamilies = {
        QStringLiteral("Source Han Sans CN"), QStringLiteral("SimHei"), QStringLiteral("黑体"),
        QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")};
    for (const QString &family : windowsFamilies) {
        if (!QFont::substitutes(family).contains(cjk))
            QFont::insertSubstitution(family, cjk);
    }
}

QString fitFormFontSizes(const QString &styleSheet)
{
    if (!styleSheet.contains(QLatin1String("font")))
        return styleSheet;
    static const QRegularExpression rule(QStringLiteral("\\{[^{}]*\\}"));
    static const QRegularExpression family(QStringLiteral("font-family\\s*:\\s*\"?([^\";]+)\"?\\s*;"));
    static const QRegularExpression size(QStringLiteral("font-size\\s*:\\s*(\\d+)px"));
    QString fitted;
    int copied = 0;
    QRegularExpressionMatchIterator rules = rule.globalMatch(styleSheet);
    while (rules.hasNext()) {
        const QRegularExpressionMatch block = rules.next();
        QString text = block.captured(0);
        const QString named = family.match(text).captured(1).trimmed();
        for (const SizeMapping &mapping : kSizeMappings) {
            const QRegularExpressionMatch sized = size.match(text);
            if (named != QLatin1String(mapping.family) || !sized.hasMatch()
                || sized.captured(1).toInt() != mapping.formSize)
                continue;
            text.replace(sized.capturedStart(1), sized.capturedLength(1), QString::number(mapping.shownSize));
        }
        fitted += styleSheet.mid(copied, block.capturedStart() - copied) + text;
        copied = block.capturedEnd();
    }
    return fitted + styleSheet.mid(copied);
}
