#pragma once
#include <QJsonObject>
#include <QString>

// The setting file "setting" in the "User Data" folder: the data object of the last
// successful login, its "token" the user's token.
namespace Online {
// Empty when the "User Data" folder cannot be made.
QString loginSettingPath();
// Writes data as indented UTF-8 JSON, whole or not at all, readable by the owner only.
// A failed write removes any earlier file, so an earlier account's login cannot come
// back from it.
bool saveLoginSetting(const QJsonObject &data);
}
