#pragma once
#include <QProcess>
#include <QString>

// An icon holding three images (64, 32 and 16 pixels) made from source by the real converter.
// Returns path, or an empty string when it could not be made.
inline QString makeMultiImageIcon(const QString &path, const QString &source)
{
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"),
                  {source, QStringLiteral("-define"), QStringLiteral("icon:auto-resize=64,32,16"), path});
    if (!convert.waitForFinished(30000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0)
        return QString();
    return path;
}
