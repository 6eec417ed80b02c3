#pragma once

class QMenu;

// The look of the title bar's menus: white, a thin grey border, light blue under the
// pointer. Both the tool menu and the avatar's menu wear it.
void applyTitleBarMenuStyle(QMenu *menu);
