#pragma once
#include <QString>

// What the services are told about this system: the distribution's name and version from
// os-release, the processor architecture and the processor's model name.
namespace Platform {
QString osProductName();     // NAME of os-release, e.g. "Debian GNU/Linux"
QString osDisplayVersion();  // VERSION_ID of os-release, e.g. "12"
QString cpuArchitecture();   // QSysInfo::currentCpuArchitecture(), e.g. "x86_64"
bool is64BitArchitecture();  // true for the 64-bit architectures Qt names
QString processorName();     // the first "model name" of cpuinfo; empty when there is none

// Tests use files of their own; an empty path restores the system's file.
void setOsReleasePath(const QString &path);
void setCpuInfoPath(const QString &path);
}
