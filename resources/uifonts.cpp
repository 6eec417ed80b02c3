#include "resourceloading.h"

#include <QFont>
#include <QStringList>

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
