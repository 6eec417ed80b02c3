// The compressed-size estimate of the listed files.
#include "draw.h"
#include "ui_draw.h"

void draw::dealSliderValueChanged(int) {}
void draw::onTimerTimeout() {}
void draw::ThreadFinished() {}
void draw::GetExpectSize(QString, QString) {}

QString draw::sampleCompressedSize(const QString &)
{
    return QStringLiteral("0");
}

void draw::stopEstimateThreads() {}
