/*
 * Starts child programs and, for run(), gathers their output and exit status. The argument and
 * environment arrays are built in PreparedExec before the fork, so the child has only descriptors,
 * folder and exec left to do. The parent first reads the pipe to its end in collect(), then waits
 * in reap(); both work to the same deadline, where 0 means none. spawn() and spawnExit() return
 * right after the fork and leave the waiting to the caller.
 */
#include "platform/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ScaledClock.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kHighestInheritedFd = 255;

// Everything the child needs, built before fork: after fork the child only
// makes async-signal-safe calls.
struct PreparedExec {
  // The pointers in argv lead into the strings of spec, which must therefore outlive this object
  // and stay unchanged.
  explicit PreparedExec(const CommandSpec& spec) : spec_(spec) {
    for (const auto& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (char** e = spec.clearEnvironment ? nullptr : environ; e && *e; ++e) {
      const std::string entry = *e;
      if (!replaced(entry)) envStore.push_back(entry);
    }
    for (const auto& entry : spec.setEnv) envStore.push_back(entry);
    // Pointers are taken only once envStore is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (const auto& entry : envStore) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  bool replaced(const std::string& entry) const {
    // Whole names are compared: "PATH=/bin" in setEnv drops an inherited "PATH=/usr/bin" but not
    // "PATHX=1".
    const std::string name = entry.substr(0, entry.find('='));
    for (const auto& set : spec_.setEnv)
      if (set.substr(0, set.find('=')) == name) return true;
    return false;
  }

  // In the child: set up descriptors and folder, then exec; never returns.
  [[noreturn]] void execChild(int stdoutFd) const {
    // The copy on descriptor 1 does not inherit the pipe's O_CLOEXEC, so it survives the exec.
    // This must come before the loop that closes the original.
    if (stdoutFd >= 0) ::dup2(stdoutFd, STDOUT_FILENO);
    for (int fd = 3; fd <= kHighestInheritedFd; ++fd) ::close(fd);
    // _exit skips the exit handlers and stdio buffers copied from the parent. The 127 reaches the
    // waiting parent as an ordinary exit status.
    if (!spec_.workDir.empty() && ::chdir(spec_.workDir.c_str()) != 0) ::_exit(127);
    if (spec_.program.find('/') != std::string::npos)
      ::execve(spec_.program.c_str(), argv.data(), envp.data());
    else if (spec_.setEnv.empty() && !spec_.clearEnvironment)
      ::execvp(spec_.program.c_str(), argv.data());
    else
      ::execvpe(spec_.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  const CommandSpec& spec_;
  std::vector<char*> argv;
  std::vector<std::string> envStore;
  std::vector<char*> envp;
};

// An argument whose value is a password keeps only its option name.
std::string withoutSecret(const std::string& arg) {
  for (const char* option : {"--pass=", "--searchpass="}) {
    const std::string name = option;
    if (arg.compare(0, name.size(), name) == 0) return name + "****";
  }
  return arg;
}

void pause(uint64_t micros) {
  // The seconds stay 0, so micros must be below 1000000; reap() asks for 32000 at most.
  timespec t{0, static_cast<long>(micros) * 1000};
  nanosleep(&t, nullptr);
}

// Reads the child's output until end of file or the deadline (0: none).
void collect(int fd, std::string& output, uint64_t deadline) {
  char chunk[4096];
  for (;;) {
    int wait = -1;
    if (deadline) {
      wait = ScaledClock::millisUntil(deadline);
      if (wait == 0) return;
    }
    pollfd p = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of file, which comes once no process holds the write end any more.
    if (n <= 0) return;
    output.append(chunk, static_cast<size_t>(n));
  }
}

// Waits for the child until the deadline (0: none); kills it then.
int reap(pid_t pid, uint64_t deadline) {
  uint64_t nap = 500;
  for (;;) {
    int status = 0;
    // With a deadline this only looks, and gives 0 while the child still runs; without one it
    // blocks.
    const pid_t done = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    if (deadline && ScaledClock::realNowMicros() >= deadline) {
      ::kill(pid, SIGKILL);
      // The killed child is still waited for, so that no zombie remains.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    if (deadline) {
      pause(nap);
      // Naps double from 500 through 16000 to 32000 microseconds and stay there, so short programs
      // are noticed quickly.
      nap = nap < 20000 ? nap * 2 : nap;
    }
  }
}

}  // namespace

int CommandRunner::run(const CommandSpec& spec, int64_t timeoutMicros, std::string* output) {
  if (spec.argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  const PreparedExec exec(spec);
  int pipeFds[2] = {-1, -1};
  if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  // The added 1 keeps a real deadline from being 0, which would mean no limit.
  const uint64_t deadline =
      timeoutMicros < 0 ? 0
                        : ScaledClock::realNowMicros() + static_cast<uint64_t>(timeoutMicros) + 1;
  const pid_t pid = ::fork();
  if (pid == 0) exec.execChild(pipeFds[1]);
  // While the parent held this write end open, collect() would not see the end of file.
  if (output) ::close(pipeFds[1]);
  if (pid < 0) {
    if (output) ::close(pipeFds[0]);
    return -1;
  }
  if (output) {
    // Reading comes before reaping: a child that fills the pipe blocks until someone reads, and
    // would not exit.
    collect(pipeFds[0], *output, deadline);
    ::close(pipeFds[0]);
  }
  return reap(pid, deadline);
}

pid_t CommandRunner::spawn(const CommandSpec& spec) {
  if (spec.argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  const PreparedExec exec(spec);
  const pid_t pid = ::fork();
  if (pid == 0) exec.execChild(-1);
  return pid;
}

pid_t CommandRunner::spawnExit(int status) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(status);
  return pid;
}

void CommandRunner::clearEnvironment(CommandSpec& spec) {
  spec.clearEnvironment = true;
  // Entries already in setEnv stay and still reach the child.
  spec.setEnv.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
}

std::string CommandRunner::describe(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& given : argv) {
    // Values are masked before quoting, so a password containing spaces is hidden whole.
    const std::string arg = withoutSecret(given);
    if (!line.empty()) line += ' ';
    const bool plain = !arg.empty() && arg.find_first_of(" \t\n\r'\"\\") == std::string::npos;
    if (plain) {
      line += arg;
      continue;
    }
    // An empty argument shows as '' and "a b" as 'a b'. Line breaks become \n or \r in letters,
    // which keeps the log entry on one line.
    line += '\'';
    for (char c : arg) {
      if (c == '\n')
        line += "\\n";
      else if (c == '\r')
        line += "\\r";
      else if (c == '\'' || c == '\\')
        line += std::string("\\") + c;
      else
        line += c;
    }
    line += '\'';
  }
  return line;
}

}  // namespace platform
