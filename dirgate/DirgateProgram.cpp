#include "dirgate/DirgateProgram.h"

#include <unistd.h>

#include <cstring>

std::string programName(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash ? slash + 1 : argv0;
}

void printUsage(const char* argv0, const char* moreOptions) {
  fprintf(stderr,
          "usage: %s [options] \noptions:\n  -h, --help\t\tDisplay this help message.\n"
          "  -d, --debug\t\tEnable debug logging.\n"
          "  -v, --version\t\tPrint software version and exit.\n%s\n",
          programName(argv0).c_str(), moreOptions);
}

FILE* openStream(int fd, const char* mode) {
  int copy = ::dup(fd);
  if (copy < 0) return nullptr;
  FILE* stream = fdopen(copy, mode);
  if (!stream) ::close(copy);
  return stream;
}
