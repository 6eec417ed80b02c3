#pragma once
#include <QString>

// The main program's pictures under ":/draw/icon/".
void loadDrawResources();
// The updater's pictures under ":/icon/icon/".
void loadUpdaterResources();

// The forms name Windows font families ("Source Han Sans CN", "SimHei", "黑体",
// "微软雅黑"); on Linux each falls back to WenQuanYi Zen Hei so Chinese texts render.
void useCjkFontForFormFamilies();

// The style sheet with the font sizes that the CJK font needs to fit the forms' boxes
// (16 px "SimHei" becomes 13 px); everything else stays as it is.
QString fitFormFontSizes(const QString &styleSheet);
