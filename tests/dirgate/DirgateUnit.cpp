/*
 * Runs programs inside a unit's private folder with their output captured, and ends the daemons
 * they leave behind. runProgram forks and executes the program behind two pipes, lets a callback
 * act on the child, then drains the pipes and reaps the child against one deadline. A daemon
 * outlives the client that started it, so stopDaemon looks for it in /proc by the MATRIX_ROOT
 * entry that runProgram puts into the environment. Both places have to spell that entry alike, or
 * the daemons are no longer found.
 */
#include "tests/dirgate/DirgateUnit.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "dirgate/DaemonProcess.h"
#include "dirgate/DirgateProtocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads both pipes until they close or the deadline passes.
void drain(int outFd, int errFd, ProgramResult& result, Clock::time_point deadline) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    // Waking every 50 ms lets the deadline be checked even while the program prints nothing.
    if (::poll(fds, 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data must lead to a read too, since the 0 it returns is what closes the
      // slot.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        // poll ignores negative descriptors, so a finished pipe keeps its slot and the indices
        // still match the sinks.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// The daemons whose environment names this unit's folder: ours alone,
// whatever their pid file says.
std::vector<pid_t> unitDaemons(const std::string& folder) {
  std::vector<pid_t> found;
  const std::string marker = "MATRIX_ROOT=" + folder;
  DIR* proc = ::opendir("/proc");
  for (dirent* e = proc ? ::readdir(proc) : nullptr; e; e = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    // atoi gives 0 for entries that are not process numbers, such as "self", so they drop out
    // here.
    if (pid <= 1 || !processHasName(pid, kDaemonName)) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    // The entries are separated by NUL bytes. Comparing them whole keeps out a folder whose name
    // merely begins with this one.
    for (std::string entry; std::getline(in, entry, '\0');)
      if (entry == marker) found.push_back(pid);
  }
  if (proc) ::closedir(proc);
  return found;
}

}  // namespace

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is asked before the clock, so it is tried once even with a zero or negative
  // timeout.
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Real time: the client's bound on a daemon start is real seconds then.
DirgateUnit::DirgateUnit() : unit_(new platform::TestUnit()) {}

DirgateUnit::~DirgateUnit() { stopDaemon(); }

void DirgateUnit::linkDaemon(const std::string& program) {
  const std::string link = folder() + "/usr/bin/dirgated";
  ::unlink(link.c_str());
  // A dangling link, since a unit that lacks the program links it anew.
  const std::string target = program.empty() ? folder() + "/no-such-program" : program;
  ::symlink(target.c_str(), link.c_str());
}

ProgramResult DirgateUnit::runProgram(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& env,
                                      const std::function<void(pid_t)>& whileRunning,
                                      int timeoutMs) {
  ProgramResult result;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  std::vector<std::string> argv{"./" + program.substr(program.rfind('/') + 1)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp{"MATRIX_ROOT=" + folder(), "PATH=/usr/bin:/bin"};
  envp.insert(envp.end(), env.begin(), env.end());
  // execve takes null-terminated arrays of pointers. These point into argv and envp, which must
  // not change from here on.
  std::vector<char*> a, e;
  for (std::string& s : argv) a.push_back(&s[0]);
  for (std::string& s : envp) e.push_back(&s[0]);
  a.push_back(nullptr);
  e.push_back(nullptr);
  const std::string binDir = folder() + "/usr/bin";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (::chdir(binDir.c_str()) == 0) ::execve(program.c_str(), a.data(), e.data());
    // Reached only when chdir or execve failed. _exit skips the exit handlers and buffered output
    // copied from the test process.
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The deadline is already running, so time spent in the callback is taken from the program's.
  if (pid > 0 && whileRunning) whileRunning(pid);
  drain(out[0], err[0], result, deadline);
  ::close(out[0]);
  ::close(err[0]);
  if (pid < 0) return result;
  int status = 0;
  // The pipes can close shortly before the exit, so the child gets what is left of the deadline
  // plus 10 ms.
  if (!waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
               static_cast<int>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                       .count()) +
                   10)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void DirgateUnit::stopDaemon() {
  // Collected before the first signal, while the daemons' environments can still be read.
  std::vector<pid_t> daemons = unitDaemons(folder());
  const pid_t named = signalDaemon(hostPath(kDirgatePidPath).c_str(), SIGTERM);
  if (named > 0 && std::find(daemons.begin(), daemons.end(), named) == daemons.end())
    daemons.push_back(named);
  for (pid_t pid : daemons)
    if (pid != named) ::kill(pid, SIGTERM);
  // The wait tests the name and not just the pid, so a pid taken over by another program counts as
  // gone.
  for (pid_t pid : daemons)
    if (!waitFor([pid] { return !processHasName(pid, kDaemonName); }, 5000)) ::kill(pid, SIGKILL);
}
