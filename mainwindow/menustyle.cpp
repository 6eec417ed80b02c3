/*
 * Sets one fixed style sheet on the menu it is given, replacing one set on it before.
 */
#include "menustyle.h"

#include <QMenu>

void applyTitleBarMenuStyle(QMenu *menu)
{
    menu->setStyleSheet(QStringLiteral("QMenu{background-color:white;border:1px solid #ccc;padding:5px;}"
                                       "QMenu::item{padding:5px 20px;}"
                                       "QMenu::item:selected{background-color:#e6f2ff;}"));
}
