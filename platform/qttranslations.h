#pragma once
#include <QString>

namespace Platform {

// The windows speak Chinese in any locale, so Qt's own texts (file dialogs, the text
// fields' menu, message-box buttons) are shown in Chinese too: loads "qtbase_zh_CN.qm"
// from folder (Qt's translations folder unless a test names another) into the running
// application. A missing file leaves Qt's English texts and is only a debug line.
// Answers whether the translations were installed.
bool installQtChineseTranslations(const QString &folder = QString());

}
