#pragma once
#include <functional>

// httplib does not hand out its sockets; the stand-in finds them among its own open
// descriptors. Calls visit with each socket until it answers true.
void findOwnSocket(const std::function<bool(int fd)> &visit);

// The local or peer port of a socket, or -1.
int localPort(int fd);
int peerPort(int fd);
