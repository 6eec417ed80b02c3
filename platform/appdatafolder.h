#pragma once
#include <QString>

// The program's private per-user folder: "User Data" under the application-data location
// (~/.local/share/Varotesk/User Data for the application name "Varotesk").
namespace Platform {
// Created with its parents when missing; mode 0700. Empty when it cannot be made.
QString userDataFolder();
}
