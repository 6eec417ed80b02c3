// The thumbnail grid: one tile per listed file.
#include "draw.h"
#include "ui_draw.h"

void draw::dealShow() {}
void draw::dealIconDelete(QString, QString) {}
void draw::dealIconChose(QString, QString) {}
void draw::addThumbnail(QGridLayout *, const QString &, const QString &) {}
void draw::clearThumbnailGrid() {}
void draw::fillThumbnailGrid() {}
