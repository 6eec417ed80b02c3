/*
 * Loads Qt's own Chinese texts into a translator and installs it in the running application, which
 * must exist before the call.
 */
#include "qttranslations.h"

#include "logcategories.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace Platform {

bool installQtChineseTranslations(const QString &folder)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    const QString from = folder.isEmpty() ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : folder;
    // Installing does not pass ownership, so the application is made the parent and keeps the
    // translator alive as long as itself.
    auto *translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), from)) {
        qCDebug(lcPlatform).noquote() << "no Qt translations qtbase_zh_CN.qm in" << from;
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}
