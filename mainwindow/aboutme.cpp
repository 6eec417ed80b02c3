/*
 * Shows a frameless window whose buttons open pages of one site in the system's browser. The
 * constructor loads the resources, builds the form, wires the buttons and fills in the installed
 * version once; the page slots differ only in the path they pass to openPage.
 */
#include "aboutme.h"

#include "buildsettings.h"
#include "logcategories.h"
#include "registrysettings.h"
#include "resourceloading.h"

#include <QDesktopServices>
#include <QUrl>

AboutMe::AboutMe(QWidget *)
    : QWidget(nullptr)
    , m_webSiteBase(QString::fromUtf8(BuildSettings::webSiteBase))
{
    loadDrawResources();
    ui.setupUi(this);
    connect(ui.pushButton_2, &QPushButton::clicked, this, &AboutMe::dealWebsite);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &AboutMe::dealUser);
    connect(ui.pushButton_4, &QPushButton::clicked, this, &AboutMe::dealPrivate);
    connect(ui.pushButton, &QPushButton::clicked, this, &QWidget::close);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::SubWindow);
    showInstalledVersion();
}

void AboutMe::showInstalledVersion()
{
    const QString version = Platform::registrySettings()->value(QStringLiteral("DisplayVersion")).toString();
    // Without a stored version the label keeps the text the form gave it.
    if (version.isEmpty()) {
        qCDebug(lcWindow) << version;
        return;
    }
    ui.label_4->setText(QStringLiteral("当前版本:") + version);
}

void AboutMe::dealWebsite()
{
    openPage(QStringLiteral("/"));
}

void AboutMe::dealUser()
{
    openPage(QStringLiteral("/useragreement.html"));
}

void AboutMe::dealPrivate()
{
    openPage(QStringLiteral("/privacypolicy.html"));
}

void AboutMe::openPage(const QString &page)
{
    // Base and page are joined as plain text, and the page brings the slash between them.
    if (!QDesktopServices::openUrl(QUrl(m_webSiteBase + page)))
        qCDebug(lcWindow) << "无法打开网址";
}
