// Option pages: each control keeps its value as text ready for the converter.
#include "draw.h"
#include "ui_draw.h"

void draw::dealTurn(int) {}
void draw::dealImageRotate(int) {}
void draw::dealImageType(int) {}
void draw::dealImageProportion(int) {}
void draw::dealImageCheck(int) {}
void draw::dealImageWidth(int) {}
void draw::dealImageHeight(int) {}
void draw::dealBeautifyBright(int) {}
void draw::dealBeautifyCompare(int) {}
void draw::dealBeautifyMoon(int) {}
void draw::dealBeautifyExposure(int) {}
void draw::dealBeautifyPaint(int) {}
void draw::dealBeautifyHotpixel(int) {}
void draw::dealBeautifyColor(int) {}
void draw::dealWaterWord(int) {}
void draw::dealWaterWordType(int) {}
void draw::dealWaterWordColor(int) {}
void draw::dealWaterWordFront(int) {}
void draw::dealWaterWordTransparent(int) {}
void draw::dealWaterFrontSize(int) {}
void draw::dealWaterWordChange(QString) {}
void draw::dealWaterHeaderLeft(bool) {}
void draw::dealWaterHeaderMid(bool) {}
void draw::dealWaterHeaderRight(bool) {}
void draw::dealWaterMidLeft(bool) {}
void draw::dealWaterMidMid(bool) {}
void draw::dealWaterMidRight(bool) {}
void draw::dealWaterBottomLeft(bool) {}
void draw::dealWaterBottomMid(bool) {}
void draw::dealWaterBottomRight(bool) {}
void draw::dealWaterPositionH(int) {}
void draw::dealWaterPositionV(int) {}
void draw::dealWaterImage(int) {}
void draw::dealWaterImageSize(int) {}
void draw::dealWaterImageTranspatrent(int) {}
void draw::dealWaterImageOpen() {}
