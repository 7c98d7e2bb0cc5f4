// Directory logins per second and their latency through dirgatec and the
// daemon against a private slapd, for BASIC and GROUP, beside a plain
// ldapwhoami bind as the baseline a user would compare with.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dirgate/DaemonProcess.h"
#include "dirgate/DirgateClient.h"
#include "dirgate/DirgateProtocol.h"
#include "dirgate/testsupport/TestDirectory.h"
#include "platform/TestUnit.h"

namespace {

// Both servers and a unit whose usr/bin/dirgated is the built daemon, kept
// for the whole run.
struct Setup {
  TestDirectory directory;
  platform::TestUnit unit;
  // True only when the directory started and the daemon link was made; each benchmark checks it
  // first and skips with an error otherwise.
  bool ok = false;

  Setup() {
    ok = directory.start();
    // symlink() fails when the name already exists, so whatever stands there is unlinked first.
    const std::string link = unit.folder() + "/usr/bin/dirgated";
    ::unlink(link.c_str());
    ok = ok && ::symlink(DIRGATED_BIN, link.c_str()) == 0;
  }
  // Runs before the members are destroyed, so the unit, whose folder the pid file path is built
  // from, still exists when the daemon is signalled.
  ~Setup() { signalDaemon((unit.folder() + kDirgatePidPath).c_str(), SIGTERM); }
};

// Serves every benchmark; stopped at exit.
Setup& setup() {
  // Built on the first call, so the servers start with the first benchmark that runs, not at
  // program load.
  static Setup s;
  return s;
}

// Runs a program to its end and returns its exit status (0 to 255), or -1 when it could not be
// spawned or was ended by a signal. argv[0] must be a path, since posix_spawn does not search
// PATH, and env is the child's whole environment: nothing is inherited.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> a, e;
  // posix_spawn takes non-const char pointers, so they point into these copies, which must stay
  // unchanged until the spawn has returned.
  std::vector<std::string> args = argv, envs = env;
  for (std::string& s : args) a.push_back(&s[0]);
  for (std::string& s : envs) e.push_back(&s[0]);
  a.push_back(nullptr);
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Keeps the child's output out of the benchmark report.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> clientArgs(const TestLogin& login) {
  std::vector<std::string> args{DIRGATEC_BIN};
  const std::vector<std::string> options = login.clientArgs(setup().directory);
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// Times whole client runs, process start and exit included. `expected` is the client's exit status
// for this login; the first run is outside the timed loop, so daemon start-up is not measured.
void loginsThroughClient(benchmark::State& state, const TestLogin& login, int expected) {
  if (!setup().ok) return state.SkipWithError("no directory servers");
  const std::vector<std::string> args = clientArgs(login);
  const std::vector<std::string> env{"MATRIX_ROOT=" + setup().unit.folder()};
  if (run(args, env) != expected)
    return state.SkipWithError("unexpected result");  // also starts the daemon
  for (auto _ : state)
    if (run(args, env) != expected) return state.SkipWithError("unexpected result");
  state.SetItemsProcessed(state.iterations());
}

void BM_DirgatecBasic(benchmark::State& state) {
  loginsThroughClient(state, {"BASIC", "alice", "alice-pw"}, 0);
}

void BM_DirgatecGroup(benchmark::State& state) {
  // GROUP expects exit status 1 where BASIC expects 0; a 0 here would end the benchmark with an
  // error.
  loginsThroughClient(state, {"GROUP", "alice", "alice-pw", "SW7", "PC1"}, 1);
}

void BM_DirgatecGroupNested(benchmark::State& state) {
  loginsThroughClient(state, {"GROUP", "dave", "dave-pw", "SW7", "PC2"}, 1);
}

// The daemon alone: request lines on its socket, no client process.
void BM_DaemonBasicRaw(benchmark::State& state) {
  if (!setup().ok) return state.SkipWithError("no directory servers");
  const std::string request = TestLogin("BASIC", "alice", "alice-pw").lines(setup().directory);
  const std::string path = setup().unit.folder() + kDirgateSocketPath;
  // One client run brings up the daemon before the loop connects to its socket directly.
  run(clientArgs({"BASIC", "alice", "alice-pw"}), {"MATRIX_ROOT=" + setup().unit.folder()});
  for (auto _ : state) {
    // Each iteration opens its own connection, so connect and close are part of the measured time.
    const int fd = connectServer(path, false);
    char reply[8] = {0};
    // The && order keeps write and read from running on a failed connection; a reply counts only
    // if it starts with the character '0'.
    bool ok = fd >= 0 &&
              ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()) &&
              ::read(fd, reply, sizeof reply) > 0 && reply[0] == '0';
    if (fd >= 0) ::close(fd);
    if (!ok) return state.SkipWithError("no reply");
  }
  state.SetItemsProcessed(state.iterations());
}

// The baseline: one simple bind with the OpenLDAP command-line tool.
void BM_LdapwhoamiBind(benchmark::State& state) {
  if (!setup().ok) return state.SkipWithError("no directory servers");
  const std::vector<std::string> args{
      "/usr/bin/ldapwhoami",         "-x", "-H",      setup().directory.urlA(), "-D",
      "uid=alice,ou=people,dc=test", "-w", "alice-pw"};
  for (auto _ : state)
    if (run(args, {}) != 0) return state.SkipWithError("ldapwhoami failed");
  state.SetItemsProcessed(state.iterations());
}

// Real time is used because the work happens in child processes and servers, which this process's
// own CPU time would leave out.
BENCHMARK(BM_DirgatecBasic)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirgatecGroup)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirgatecGroupNested)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaemonBasicRaw)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LdapwhoamiBind)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
