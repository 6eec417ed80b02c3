// Update check, installed version, tool menu, about box and web pages.
// Until they are wired these controls do nothing.
#include "draw.h"
#include "ui_draw.h"

#include <QDir>

void draw::createToolMenu() {}
void draw::showInstalledVersion() {}
void draw::dealShowAboutDialog() {}
void draw::dealContactCustomerService() {}
void draw::dealCheckForUpdates() {}
void draw::dealOpenOfficialWebsite() {}

bool draw::makeFolder(const QString &path)
{
    return QDir().mkpath(path);
}
