// The main window's designer form: ui_draw.h is generated from draw.ui.
#include "ui_draw.h"
