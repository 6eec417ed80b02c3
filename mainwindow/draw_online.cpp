// Login state, AI pages, usage statistics, update check, tool menu and web pages.
// These talk to the maker's services; until they are wired the window works offline.
#include "draw.h"
#include "ui_draw.h"

#include <QDir>

void draw::refreshLoginState() {}
void draw::dealLoginButton() {}
void draw::checkLoginToken() {}
void draw::createToolMenu() {}
bool draw::isFirstStartToday() { return false; }
void draw::sendBootRecord() {}
void draw::showInstalledVersion() {}
void draw::sendScanningRecord() {}
void draw::createAiPages() {}
void draw::chooseImageForPictureWords(const QString &) {}
void draw::dealShowAboutDialog() {}
void draw::dealContactCustomerService() {}
void draw::dealCheckForUpdates() {}
void draw::dealOpenOfficialWebsite() {}
void draw::dealDenglu() {}
void draw::dealWordToImage() {}
void draw::dealImageAndWord() {}
void draw::dealShengCheng(int) {}

bool draw::makeFolder(const QString &path)
{
    return QDir().mkpath(path);
}
