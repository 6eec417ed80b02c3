/*
 * Runs one conversion into a staged temporary file and publishes it over the target only after the
 * converter succeeded. Each step before the run can end the job early, with its reason in the
 * outcome's text.
 */
#include "convertintofile.h"

#include "converterfiles.h"
#include "stagedoutput.h"

ConvertRunner::Outcome convertIntoFile(const QString &workFolder, const QString &source, const QString &target,
                                       const ConverterArguments &arguments, int startWaitMs, int finishWaitMs)
{
    // A run that cannot even be handed its files fails like one the converter refused.
    ConvertRunner::Outcome outcome;
    // These values stand only until the run, whose outcome replaces them all.
    outcome.started = true;
    outcome.finished = true;
    outcome.exitCode = 1;
    ConverterFiles files(workFolder);
    StagedOutput staged(target, StagedOutput::Publish::ReplaceExisting);
    outcome.text = staged.prepare();
    if (!outcome.text.isEmpty())
        return outcome;
    const QString input = files.input(source, &outcome.text);
    if (input.isEmpty())
        return outcome;
    const QString output = files.output(staged.temporaryPath(), &outcome.text);
    if (output.isEmpty())
        return outcome;
    const QStringList list = arguments(files, input, output);
    if (list.isEmpty())
        return outcome;
    outcome = files.runForOutcome(list, startWaitMs, finishWaitMs);
    if (outcome.succeeded) {
        const QString published = staged.publish();
        if (published != QLatin1String("yes")) {
            // The exit code stays 0 when only publishing failed, so callers have to test
            // succeeded.
            outcome.succeeded = false;
            outcome.text = published;
        }
    }
    return outcome;
}
