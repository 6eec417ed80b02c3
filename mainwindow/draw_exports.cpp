// Mode pages, output folders and exports.
#include "draw.h"
#include "ui_draw.h"

#include "modefolders.h"

#include <QDir>

void draw::dealFormatConversion() {}
void draw::dealCompress() {}
void draw::dealSize() {}
void draw::dealBeautify() {}
void draw::dealWatermark() {}
void draw::dealExport() {}
void draw::dealAllDoing() {}
void draw::dealRoute() {}
void draw::dealOpenRoute() {}
void draw::dealIconPush(QString, QString) {}
void draw::dealAllPush(QString, int, int, QString) {}

void draw::ensureOutputFolders()
{
    const QString root = m_useCustomRoot ? m_customRoot : m_outputRoot;
    for (const QString &folder : {ModeFolders::format(), ModeFolders::compress(), ModeFolders::size(),
                                  ModeFolders::beautify(), ModeFolders::watermark()})
        QDir().mkpath(root + folder);
}
