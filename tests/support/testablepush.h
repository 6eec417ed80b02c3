#pragma once
#include "allpush.h"

// AllPush with its steps and members opened up, so tests can run one step or the whole
// job synchronously on the test thread.
class TestablePush : public AllPush
{
public:
    using AllPush::AllPush;
    using AllPush::run;
    using AllPush::convertFormat;
    using AllPush::saveWithFallback;
    using AllPush::compress;
    using AllPush::runQuality;
    using AllPush::resizeRotate;
    using AllPush::beautify;
    using AllPush::watermark;
    using AllPush::lastOutput;
    using AllPush::convertPath;

    ImageJobParameters &parameters() { return *this; }
};
