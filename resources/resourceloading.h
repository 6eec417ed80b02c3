#pragma once

// The main program's pictures under ":/draw/icon/".
void loadDrawResources();
// The updater's pictures under ":/icon/icon/".
void loadUpdaterResources();

// The forms name Windows font families ("Source Han Sans CN", "SimHei", "黑体",
// "微软雅黑"); on Linux each falls back to WenQuanYi Zen Hei so Chinese texts render.
void useCjkFontForFormFamilies();
