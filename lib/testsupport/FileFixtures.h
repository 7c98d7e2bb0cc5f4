// Helpers of the file and stream tests: files on this machine (a simulated
// unit's files are at TestUnit::file()) and descriptor numbers.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lib/io/NativeFileDescriptor.h"

namespace classlib::testsupport {

inline void writeFile(const std::string& machinePath, const std::string& text) {
  std::ofstream(machinePath, std::ios::binary) << text;
}

// The whole file, "" when it cannot be read.
inline std::string readFile(const std::string& machinePath) {
  std::ifstream in(machinePath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number the next open of this process gets (the lowest free one).
inline int nextDescriptor() {
  const int fd = ::dup(0);
  ::close(fd);
  return fd;
}

inline bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

inline NativeFileDescriptor descriptorOf(int fd) {
  NativeFileDescriptor descriptor;
  descriptor.setNativeHandle(fd);
  return descriptor;
}

}  // namespace classlib::testsupport
