#include "draw.h"
#include "q_http.h"
#include "qttrust.h"
#include "qttranslations.h"

#include "singleinstance.h"
#include "staleworkfolders.h"
#include "terminationsignals.h"
#include "windowsonly.h"

#include <QApplication>
#include <QtConcurrent/QtConcurrentRun>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Platform::installQtChineseTranslations();
    QApplication::setApplicationName(QStringLiteral("Varotesk"));
    Online::trustExtraCaInQt(); // the update check asks through Qt's own network classes
    q_http::instance(); // made here, so it lives on the GUI thread and never on the login's pool thread
    int exitCode = -1;
    // Made before the window so it goes after it: the key stays taken through the
    // window's teardown, until the process ends.
    Platform::SingleInstance instance(QStringLiteral("Varotesk"));
    // Before the window makes its work folders: from here a logout cannot leave them behind.
    Platform::TerminationSignals termination;
    {
        draw window;
        Platform::windowsOnlyNoop();
        const auto windowId = static_cast<quint32>(window.winId());
        if (instance.claim(windowId)) {
            // Only the first instance clears what killed runs left, on a pool thread so
            // the window never waits for it; the lock each live run holds keeps its own
            // folders, and this run's, out of reach anyway. The application's end waits
            // for the pool.
            QtConcurrent::run(&Platform::removeStaleWorkFolders);
            QObject::connect(&instance, &Platform::SingleInstance::wakeRequested, &window, &draw::wakeFromSecondInstance);
            // A logout, Ctrl+C or a closed terminal ends the program as a close of its window does.
            QObject::connect(&termination, &Platform::TerminationSignals::requested, &window, [&window] {
                window.close();
                QCoreApplication::quit();
            });
            window.show();
            exitCode = application.exec();
            // The closing is under way: a signal now must not end it half-way.
            termination.ignoreFurtherSignals();
            Platform::windowsOnlyNoop();
        } else {
            instance.wakeFirstInstance();
        }
    }
    return exitCode;
}
