#pragma once
#include "convertrunner.h"

#include <QString>
#include <QStringList>
#include <functional>

class ConverterFiles;

// One converter run from source into target, for work files of this program's own such
// as previews and thumbnails, whatever their names hold: the converter sees only plain
// names in workFolder (see converterfiles.h), writes a plain temporary file beside
// target, and that file replaces target only when the run succeeded and wrote something.
// source may be target itself, for a run in place.
//
// arguments builds the argument list from the input and output names; it may ask files
// for the names of further inputs.
using ConverterArguments =
    std::function<QStringList(ConverterFiles &files, const QString &input, const QString &output)>;

ConvertRunner::Outcome convertIntoFile(const QString &workFolder, const QString &source, const QString &target,
                                       const ConverterArguments &arguments,
                                       int startWaitMs = ConvertRunner::kDefaultStartWaitMs,
                                       int finishWaitMs = ConvertRunner::kDefaultFinishWaitMs);
