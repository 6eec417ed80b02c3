// Login state and AI pages. These talk to the maker's services;
// until they are wired the window works offline.
#include "draw.h"
#include "ui_draw.h"

void draw::refreshLoginState() {}
void draw::dealLoginButton() {}
void draw::checkLoginToken() {}
void draw::createAiPages() {}
void draw::chooseImageForPictureWords(const QString &) {}
void draw::dealDenglu() {}
void draw::dealWordToImage() {}
void draw::dealImageAndWord() {}
void draw::dealShengCheng(int) {}
