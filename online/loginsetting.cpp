/*
 * Saves the login data as indented JSON in the user data folder. The text goes through QSaveFile's
 * temporary file, so a half-written one stays out of the real path. Each failure gives a debug
 * line and false.
 */
#include "loginsetting.h"

#include "appdatafolder.h"
#include "logcategories.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace Online {

QString loginSettingPath()
{
    const QString folder = Platform::userDataFolder();
    // QDir takes an empty name for the current directory, hence the empty path instead.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("setting"));
}

bool saveLoginSetting(const QJsonObject &data)
{
    const QString path = loginSettingPath();
    if (path.isEmpty()) {
        qCDebug(lcOnline) << "login setting not written: no user data folder";
        return false;
    }
    QSaveFile file(path);
    const QByteArray text = QJsonDocument(data).toJson(QJsonDocument::Indented);
    // The token is in it: private before the first byte is written.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Text)
                         && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
                         && file.write(text) == text.size() && Platform::commitWhole(file);
    if (written)
        return true;
    // Taken before the clean-up, so the log names the cause.
    const QString error = file.errorString();
    file.cancelWriting();
    // A failed save removes the older setting too.
    QFile::remove(path);
    qCDebug(lcOnline).noquote() << "login setting not written:" << path << error;
    return false;
}

} // namespace Online
