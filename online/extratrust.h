#pragma once
#include <string>

// The one CA file trusted besides the system's store: the build's caFile setting, used
// only when that file exists. Tests aim it at a CA of their own.
namespace Online {
std::string extraCaFile();
void setExtraCaFile(const std::string &path);
}
