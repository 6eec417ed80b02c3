#pragma once
#include <QProcessEnvironment>

namespace Platform {

// The environment every converter run gets: this process's own, with its messages
// forced to English (LC_ALL=C.UTF-8, LANGUAGE removed), so that the texts it prints
// on failure read the same under any user locale.
QProcessEnvironment converterEnvironment();

}
