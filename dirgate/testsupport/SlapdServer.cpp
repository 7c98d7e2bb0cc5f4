/*
 * Runs helper programs and slapd as child processes, and hands out loopback ports in a chosen
 * state. Every child is started by one fork-and-exec helper and reaped by its pid, either by
 * polling up to a deadline or, after SIGKILL, by a blocking wait. A server's folder must already
 * hold its configuration; load fills the database, then start launches slapd and polls until it
 * exits, accepts a connection or runs out of time. The stored pid is -1 whenever no child is left
 * to stop.
 */
#include "dirgate/testsupport/SlapdServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The first argument must be a full path, since execv does not search PATH. Returns the child's
// pid, or -1 when the fork fails. The argument array is built before the fork, leaving the child
// only simple system calls.
pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its servers along
  int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  int null = ::open("/dev/null", O_RDONLY);
  if (log >= 0) {
    ::dup2(log, 1);
    ::dup2(log, 2);
  }
  if (null >= 0) ::dup2(null, 0);
  // Keeps the program from holding the test's own files and sockets open.
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  ::execv(args[0], args.data());
  // Leaves without running the parent's exit handlers or flushing its copied stream buffers. 127
  // is the shell's usual status for a command that could not be run.
  _exit(127);
}

// Reaps our child `pid` if it ends before the deadline; `status` gets its
// exit status (-1 when killed by a signal).
bool reapWithin(pid_t pid, Clock::time_point deadline, int& status) {
  // The child is checked before the clock, so a deadline of now still makes one check without
  // sleeping; start relies on that.
  for (;;) {
    int raw = 0;
    if (::waitpid(pid, &raw, WNOHANG) == pid) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Ends our child for sure: `sig` first, SIGKILL after five seconds.
void endChild(pid_t pid, int sig) {
  int status = 0;
  ::kill(pid, sig);
  if (reapWithin(pid, Clock::now() + std::chrono::seconds(5), status)) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

bool portAccepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// A time-out, a failed fork and death by a signal all return -1.
int runTestProgram(const std::vector<std::string>& argv, const std::string& logPath,
                   int timeoutMs) {
  pid_t pid = spawn(argv, logPath);
  if (pid < 0) return -1;
  int status = -1;
  if (!reapWithin(pid, Clock::now() + std::chrono::milliseconds(timeoutMs), status))
    endChild(pid, SIGKILL);
  return status;
}

// Port 0 lets the kernel choose, and getsockname reads the choice back. The caller owns `fd` and
// closes it, even after a failure that left it open.
int bindRefusingPort(int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    return -1;
  return ntohs(addr.sin_port);
}

int bindSilentPort(int& fd) {
  int port = bindRefusingPort(fd);
  return port > 0 && ::listen(fd, 16) == 0 ? port : -1;
}

// The port is free only until someone else takes it, so callers retry with a new one.
int pickFreePort() {
  int fd = -1;
  int port = bindRefusingPort(fd);
  if (fd >= 0) ::close(fd);
  return port;
}

SlapdServer::SlapdServer(std::string folder) : folder_(std::move(folder)) {}

SlapdServer::~SlapdServer() { stop(); }

bool SlapdServer::load(const std::string& ldif) {
  std::string dbDir = folder_ + "/db";
  ::mkdir(dbDir.c_str(), 0700);
  std::string ldifPath = folder_ + "/data.ldif";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // slapadd reads it.
  std::ofstream(ldifPath) << ldif;
  return runTestProgram({"/usr/sbin/slapadd", "-q", "-f", configPath(), "-l", ldifPath},
                        folder_ + "/slapadd.log") == 0;
}

bool SlapdServer::start(const std::vector<std::string>& listenUrls, int readyPort) {
  std::string urls;
  for (const std::string& u : listenUrls) urls += (urls.empty() ? "" : " ") + u + "/";
  ::unlink(pidPath().c_str());
  pid_ =
      spawn({"/usr/sbin/slapd", "-d", "0", "-f", configPath(), "-h", urls}, folder_ + "/slapd.log");
  if (pid_ < 0) return false;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (Clock::now() < deadline) {
    // Checked before the port, so a slapd that exits at once ends the wait early. It is reaped by
    // then, so the pid is cleared to keep stop from signalling it.
    if (reapWithin(pid_, Clock::now(), status)) {
      pid_ = -1;
      return false;
    }
    if (portAccepts(readyPort)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  return false;
}

void SlapdServer::stop() {
  if (pid_ < 0) return;
  // Our own child, not yet reaped, so its pid cannot belong to anyone else
  // (the pid file it wrote names the same process).
  endChild(pid_, SIGTERM);
  pid_ = -1;
}
