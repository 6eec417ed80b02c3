#include "watermarkfont.h"

#include "programfolder.h"

#include <QDir>
#include <QFileInfo>

namespace Platform {

QString defaultWatermarkFont()
{
    const QString beside = QDir(programFolder()).filePath(QStringLiteral("simhei.ttf"));
    if (QFileInfo(beside).isFile())
        return beside;
    return QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
}

} // namespace Platform
