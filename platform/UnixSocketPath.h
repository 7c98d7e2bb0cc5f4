// bind(2) and connect(2) for Unix socket paths of any length: a path too
// long for sockaddr_un is reached through its folder's descriptor
// ("/proc/self/fd/N/name"), so simulated units may live in deep folders.
#pragma once

#include <string>

namespace platform {

// Both return 0, or -1 with errno set.
int bindUnixSocket(int fd, const std::string& path);
int connectUnixSocket(int fd, const std::string& path);

}  // namespace platform
