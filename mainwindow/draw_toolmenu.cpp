// The title bar's tool menu, the about box and the maker's web pages.
#include "draw.h"
#include "ui_draw.h"

#include "aboutme.h"
#include "logcategories.h"
#include "menustyle.h"
#include "registrysettings.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

void draw::createToolMenu()
{
    m_menu = new QMenu(QStringLiteral("操作菜单"), this);
    applyTitleBarMenuStyle(m_menu);
    connect(m_menu->addAction(QStringLiteral("联系客服")), &QAction::triggered, this,
            &draw::dealContactCustomerService);
    connect(m_menu->addAction(QStringLiteral("检查更新")), &QAction::triggered, this, &draw::dealCheckForUpdates);
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("官方网站")), &QAction::triggered, this, &draw::dealOpenOfficialWebsite);
    connect(m_menu->addAction(QStringLiteral("关于软件")), &QAction::triggered, this, &draw::dealShowAboutDialog);

    // A button with a menu opens it below itself when pressed; connecting its click to
    // showMenu as well would open the menu a second time after a keyboard or programmatic click.
    ui->pushButton_15->setMenu(m_menu);
}

void draw::dealShowAboutDialog()
{
    m_aboutMe->show();
    m_aboutMe->raise();
    m_aboutMe->activateWindow();
}

void draw::dealContactCustomerService()
{
    const auto registry = Platform::registrySettings();
    const QString deviceCode = registry->value(QStringLiteral("deviceCode")).toString();
    if (deviceCode.isEmpty()) {
        qCDebug(lcWindow) << deviceCode;
        return;
    }
    const QString version = registry->value(QStringLiteral("Uninstall/DisplayVersion")).toString();
    // Each value encoded whole, so a "+" or "&" in it cannot change the query.
    const QString address = m_customerServicePageUrl + QStringLiteral("?desc=")
        + QString::fromLatin1(QUrl::toPercentEncoding(deviceCode)) + QStringLiteral("&name=")
        + QString::fromLatin1(QUrl::toPercentEncoding(version));
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void draw::dealOpenOfficialWebsite()
{
    QDesktopServices::openUrl(QUrl(m_webSiteBase + QStringLiteral("/")));
}
