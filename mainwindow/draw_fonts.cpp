// The font list of the text watermark.
#include "draw.h"
#include "ui_draw.h"

void draw::loadFontList() {}
