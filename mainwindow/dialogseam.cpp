/*
 * Keeps preset answers in one process-wide queue, oldest first; an empty queue leaves answer
 * untouched.
 */
#include "dialogseam.h"

namespace {
QStringList g_answers;
}

namespace DialogSeam {

void presetAnswer(const QString &answer)
{
    g_answers.append(answer);
}

bool takePresetAnswer(QString &answer)
{
    if (g_answers.isEmpty())
        return false;
    answer = g_answers.takeFirst();
    return true;
}

} // namespace DialogSeam
