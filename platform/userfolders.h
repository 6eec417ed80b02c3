#pragma once
#include <QString>

// The user's Downloads and Desktop folders; each is created when missing.
namespace Platform {
QString downloadsFolder();
QString desktopFolder();
}
