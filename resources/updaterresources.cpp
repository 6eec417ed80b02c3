/*
 * Registers the compiled-in icon resource and the CJK font substitutes once per process, however
 * often it is called.
 */
#include "resourceloading.h"

#include <QtGlobal>

void loadUpdaterResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(icon);
        useCjkFontForFormFamilies();
        return true;
    }();
    Q_UNUSED(loaded);
}
