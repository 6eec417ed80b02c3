// The updater program as it is built, aimed at a stand-in on any port: the shipped
// Tolbrin's service addresses are fixed when it is built. The service base comes from
// VAROTESK_TEST_SERVICES, the CA to trust from VAROTESK_TEST_CA; the failure box is
// written to stderr as "message box: <text>" instead of waiting for a click.
#include "extratrust.h"
#include "messagebox.h"
#include "tolbrinentry.h"
#include "updateservice.h"

#include <QtGlobal>

#include <cstdio>

int main(int argc, char *argv[])
{
    const QString base = qEnvironmentVariable("VAROTESK_TEST_SERVICES");
    UpdateService::instance().userServiceBase = base;
    UpdateService::instance().renewServiceBase = base;
    Online::setExtraCaFile(qEnvironmentVariable("VAROTESK_TEST_CA").toStdString());
    Platform::setMessageBoxSeam([](const QString &text, const QString &) {
        std::fprintf(stderr, "message box: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
    });
    return runTolbrin(argc, argv);
}
