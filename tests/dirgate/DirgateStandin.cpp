// Stands in for the daemon in client tests: writes its pid file, serves one
// connection on the unit's socket and exits. The reply comes from the
// unit's file "standin.reply"; with "standin.hang" present it never replies
// (and waits at most a minute). The request's bytes go to
// "standin.request".
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "dirgate/DirgateProgram.h"
#include "dirgate/DirgateProtocol.h"
#include "platform/Env.h"

namespace {

std::string rootFile(const std::string& name) { return platform::env().root() + "/" + name; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main() {
  // Like the daemon, keep nothing of the client's output open.
  int null = ::open("/dev/null", O_RDWR);
  for (int std = 0; std <= 2; ++std) ::dup2(null, std);
  std::ofstream(platform::unitPath(kDirgatePidPath)) << ::getpid();
  const int listener = openListeningSocket(platform::unitPath(kDirgateSocketPath));
  if (listener < 0) return 1;
  pollfd waiting{listener, POLLIN, 0};
  if (::poll(&waiting, 1, 30000) != 1) return 1;  // nobody came: never outlive the test
  int fd = ::accept(listener, nullptr, nullptr);
  std::string request;
  char buf[1024];
  while (std::count(request.begin(), request.end(), '\n') < REQUEST_FIELD_COUNT) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  std::ofstream(rootFile("standin.request"), std::ios::binary) << request;
  if (::access(rootFile("standin.hang").c_str(), F_OK) == 0) ::sleep(60);
  const std::string reply = readAll(rootFile("standin.reply"));
  if (::write(fd, reply.data(), reply.size()) < 0) return 1;
  ::close(fd);
  return 0;
}
