// The updater program as it is built, aimed at a stand-in on any port: the shipped
// Tolbrin's service addresses are fixed when it is built. The service base comes from
// VAROTESK_TEST_SERVICES, the CA to trust from VAROTESK_TEST_CA; the failure box is
// written to stderr as "message box: <text>" instead of waiting for a click.
// Each step of the update's file work is written to stderr as "step <n>: <step>".
// VAROTESK_TEST_KILL_AT_STEP=n ends the program with SIGKILL just before step n,
// VAROTESK_TEST_FAIL_STEP=text makes the first step beginning with text fail as its file
// call would, VAROTESK_TEST_PROGRAM_FOLDER names the program folder in place of the
// program's own, and VAROTESK_TEST_PAUSES=off leaves out the updater's fixed pauses.
#include "extratrust.h"
#include "messagebox.h"
#include "programfolder.h"
#include "tolbrinentry.h"
#include "updaterutils.h"
#include "updateservice.h"
#include "updatesteps.h"

#include <QtGlobal>

#include <csignal>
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
    if (qEnvironmentVariableIsSet("VAROTESK_TEST_PROGRAM_FOLDER"))
        Platform::setProgramFolder(qEnvironmentVariable("VAROTESK_TEST_PROGRAM_FOLDER"));
    if (qEnvironmentVariable("VAROTESK_TEST_PAUSES") == QLatin1String("off"))
        setUpdaterPausesEnabled(false);
    const int killAt = qEnvironmentVariableIntValue("VAROTESK_TEST_KILL_AT_STEP");
    const QString failStep = qEnvironmentVariable("VAROTESK_TEST_FAIL_STEP");
    int count = 0;
    bool failed = false;
    setUpdateStepHook([=](const QString &step) mutable {
        std::fprintf(stderr, "step %d: %s\n", ++count, step.toUtf8().constData());
        std::fflush(stderr);
        if (count == killAt)
            std::raise(SIGKILL);
        if (failed || failStep.isEmpty() || !step.startsWith(failStep))
            return true;
        failed = true;
        return false;
    });
    return runTolbrin(argc, argv);
}
