#include "extratrust.h"

#include "buildsettings.h"

#include <mutex>
#include <unistd.h>

namespace {
std::mutex g_mutex;
std::string g_caFile = BuildSettings::caFile;
}

namespace Online {

std::string extraCaFile()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        path = g_caFile;
    }
    // A missing file adds no trust; it must not break requests to publicly trusted hosts.
    if (path.empty() || access(path.c_str(), R_OK) != 0)
        return std::string();
    return path;
}

void setExtraCaFile(const std::string &path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_caFile = path;
}

} // namespace Online
