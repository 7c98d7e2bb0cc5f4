/*
 * Network namespaces for tests, built by running unshare, nsenter and ip as child processes. A
 * constructed NetNamespace keeps one sleeping child whose pid stands for the namespace: its /proc
 * entry is what run() and enter() go in by, and ip takes the pid as the place to put a veth peer.
 * Commands go through runBounded(), which starts a child, polls for its end and kills it when time
 * is up. The joining functions chain such commands and stop at the first failure. A bridge has to
 * be made before members are joined to it.
 */
#include "tests/matrixapp/NetworkNamespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace e2e {
namespace network_namespaces {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollMs = 5;
constexpr int kHolderStartMs = 5000;

// Starts `argv` with stdout and stderr to /dev/null; its pid or -1. The
// program is killed when the thread that started it ends, so a test that
// dies leaves no namespace holder behind.
pid_t spawn(const std::vector<std::string>& argv) {
  // The argument array is built before the fork, because the child of a multithreaded process
  // should do little more than system calls before exec. The pointers lead into `copy`, which
  // therefore has to stay alive and unchanged until then.
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // The death signal covers only what happens after this call. Had the parent died between fork
    // and prctl, the child would already have another parent, so the pid comparison ends it here.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(126);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return child;
}

// Waits at most timeoutMs for `pid` to end; its wait status, or -1 when it
// is still running.
int waitBounded(pid_t pid, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

// Used for a child not yet reaped. SIGKILL cannot be caught or ignored, so the wait has no time
// limit; without it the child would remain a zombie.
void killAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// stat follows the /proc link to the namespace itself, so equal inodes mean the same namespace. 0
// stands for a path that cannot be read.
ino_t namespaceInode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace
}  // namespace network_namespaces

bool runBounded(const std::vector<std::string>& argv, int timeoutMs) {
  const pid_t child = network_namespaces::spawn(argv);
  if (child < 0) return false;
  const int status = network_namespaces::waitBounded(child, timeoutMs);
  if (status < 0) {
    network_namespaces::killAndReap(child);
    return false;
  }
  // A program that could not be executed exits with 127 from spawn(), and one ended by a signal
  // fails WIFEXITED; both count as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string NetNamespace::unavailable() {
  // Worked out on the first call and kept for the life of the process, so later callers pay
  // nothing. The probe namespace ends when the lambda returns.
  static const std::string reason = [] {
    if (!runBounded({"unshare", "--net", "true"}, kCommandTimeoutMs))
      return std::string("network namespaces cannot be made here (unshare --net failed)");
    NetNamespace probe;
    if (!probe.ok() || !probe.run({"ip", "link", "show", "lo"}))
      return std::string("network namespaces cannot be entered here (nsenter, ip)");
    return std::string();
  }();
  return reason;
}

NetNamespace::NetNamespace() {
  // The sleep limits a namespace to an hour. The holder also dies with the thread that constructs
  // this object, so that thread has to outlive every use of it.
  const pid_t holder = network_namespaces::spawn({"unshare", "--net", "sleep", "3600"});
  if (holder < 0) return;
  // A new child begins in the caller's namespace. Its inode differing from this one is the sign
  // that unshare has done its work; going on earlier would aim commands at the caller's own
  // network.
  const ino_t own = network_namespaces::namespaceInode("/proc/self/ns/net");
  const std::string path = "/proc/" + std::to_string(holder) + "/ns/net";
  const auto end = network_namespaces::Clock::now() +
                   std::chrono::milliseconds(network_namespaces::kHolderStartMs);
  // unshare replaces itself by sleep once the namespace is made.
  while (network_namespaces::namespaceInode(path) == own ||
         network_namespaces::namespaceInode(path) == 0) {
    int status = 0;
    if (::waitpid(holder, &status, WNOHANG) == holder || network_namespaces::Clock::now() >= end) {
      network_namespaces::killAndReap(holder);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(network_namespaces::kPollMs));
  }
  // Set before run(), which refuses to work while ok() is false.
  holder_ = holder;
  if (!run({"ip", "link", "set", "lo", "up"})) {
    network_namespaces::killAndReap(holder_);
    holder_ = -1;
  }
}

NetNamespace::~NetNamespace() {
  // The test matters beyond skipping work: kill() with pid -1 would signal every process the
  // caller may signal.
  if (holder_ > 0) network_namespaces::killAndReap(holder_);
}

std::string NetNamespace::path() const { return "/proc/" + std::to_string(holder_) + "/ns/net"; }

bool NetNamespace::run(const std::vector<std::string>& argv) const {
  if (!ok()) return false;
  // The "--" keeps nsenter from reading the command's own options. nsenter then replaces itself by
  // the command, so a time-out in runBounded() kills the command itself.
  std::vector<std::string> command = {"nsenter", "--net=" + path(), "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return runBounded(command, kCommandTimeoutMs);
}

// `work` must not let an exception escape, since that would terminate the process from the thread.
// Children it starts through spawn() are killed when this thread ends. The join makes `entered`
// and whatever `work` wrote visible to the caller.
bool NetNamespace::enter(const std::function<void()>& work) const {
  if (!ok()) return false;
  const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool entered = false;
  // A network namespace is a thread's own: only this thread moves.
  std::thread inside([&] {
    entered = ::setns(fd, CLONE_NEWNET) == 0;
    if (entered) work();
  });
  inside.join();
  ::close(fd);
  return entered;
}

// Giving the holder's pid as "netns" creates the peer directly inside `b`, which is why its
// address and state are then set from there. Steps done before a failure are not undone.
bool joinWithVeth(const NetNamespace& a, const VethEnd& aEnd, const NetNamespace& b,
                  const VethEnd& bEnd) {
  const std::string bHolder = std::to_string(b.holder());
  return a.run({"ip", "link", "add", aEnd.name, "type", "veth", "peer", "name", bEnd.name, "netns",
                bHolder}) &&
         a.run({"ip", "addr", "add", aEnd.address + "/24", "dev", aEnd.name}) &&
         b.run({"ip", "addr", "add", bEnd.address + "/24", "dev", bEnd.name}) &&
         a.run({"ip", "link", "set", aEnd.name, "up"}) &&
         b.run({"ip", "link", "set", bEnd.name, "up"});
}

bool makeBridge(const NetNamespace& hub, const VethEnd& bridge) {
  return hub.run({"ip", "link", "add", bridge.name, "type", "bridge"}) &&
         hub.run({"ip", "addr", "add", bridge.address + "/24", "dev", bridge.name}) &&
         hub.run({"ip", "link", "set", bridge.name, "up"});
}

// `hubPort` gets no address, because the bridge carries the hub's. It needs a name unique within
// the hub for each member joined.
bool joinToBridge(const NetNamespace& hub, const std::string& bridgeName,
                  const std::string& hubPort, const NetNamespace& member,
                  const VethEnd& memberEnd) {
  const std::string memberHolder = std::to_string(member.holder());
  return hub.run({"ip", "link", "add", hubPort, "type", "veth", "peer", "name", memberEnd.name,
                  "netns", memberHolder}) &&
         hub.run({"ip", "link", "set", hubPort, "master", bridgeName}) &&
         hub.run({"ip", "link", "set", hubPort, "up"}) &&
         member.run({"ip", "addr", "add", memberEnd.address + "/24", "dev", memberEnd.name}) &&
         member.run({"ip", "link", "set", memberEnd.name, "up"});
}

}  // namespace e2e
