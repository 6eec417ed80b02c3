/*
 * Sets up the draw resources and form fonts once per process.
 */
#include "resourceloading.h"

#include <QtGlobal>

void loadDrawResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(draw);
        useCjkFontForFormFamilies();
        return true;
    }();
    Q_UNUSED(loaded);
}
