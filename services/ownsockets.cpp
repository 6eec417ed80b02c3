/*
 * Walks this process's descriptors in /proc/self/fd and shows each socket to a visitor, which can
 * recognise the one it wants by its local and peer ports.
 */
#include "ownsockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {
// Other families, such as Unix sockets, have no port and give -1, which matches no real port.
int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}
} // namespace

void findOwnSocket(const std::function<bool(int fd)> &visit)
{
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return;
    while (const dirent *entry = readdir(folder)) {
        char *end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        struct stat info;
        // Skips "." and "..", the descriptor of the listing itself, and whatever is no socket.
        // fstat() can fail because another thread closed the descriptor since it was listed.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(folder) || fstat(int(fd), &info) != 0
            || !S_ISSOCK(info.st_mode))
            continue;
        if (visit(int(fd)))
            break;
    }
    closedir(folder);
}

int localPort(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0 ? portOf(address) : -1;
}

int peerPort(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0 ? portOf(address) : -1;
}
