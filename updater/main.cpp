#include "qttranslations.h"
#include "tolbrinentry.h"

#include <QCoreApplication>

namespace {
void installTranslations()
{
    Platform::installQtChineseTranslations();
}
}
// Runs inside the application object's constructor, before any window is built.
Q_COREAPP_STARTUP_FUNCTION(installTranslations)

int main(int argc, char *argv[])
{
    return runTolbrin(argc, argv);
}
