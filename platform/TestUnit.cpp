/*
 * Builds a simulated unit in a fresh temporary folder, installs it as the process-wide Env and
 * takes both away again. Settings go into unit.conf before the unit is built over the folder, so
 * it starts with them. Env owns the unit; env_ only points to it and ends with the uninstall in
 * the destructor.
 */
#include "platform/TestUnit.h"

#include <ftw.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform {

namespace {
std::string makeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp fills in the X characters in place, so the pattern
  // must be a writable string.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/matrix-unit-XXXXXX";
  if (!::mkdtemp(&pattern[0])) throw std::runtime_error("TestUnit: mkdtemp failed");
  return pattern;
}
}  // namespace

TestUnit::TestUnit(std::initializer_list<Setting> settings) : folder_(makeTempFolder()) {
  UnitConfig config(folder_ + "/unit.conf");
  for (const auto& setting : settings) config.set(setting.key, setting.value);
  auto env = std::make_unique<SimulatedEnv>(folder_);
  env_ = env.get();
  // Takes the root as the unit spells it, so that folder() compares equal to the paths the unit
  // gives.
  folder_ = env->root();
  Env::install(std::move(env));
}

TestUnit::~TestUnit() {
  // The unit goes first, so that it does not outlive its folder.
  Env::install(nullptr);
  removeTree(folder_);
}

std::string TestUnit::readFile(const std::string& relative) const {
  std::ifstream in(file(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

LinkPeer TestUnit::plug(const std::string& device) {
  env_->startLinks();
  return LinkPeer::plug(folder_, device);
}

bool TestUnit::threadCancellationWorks() {
  // A thread unwound from a signal handler, as a cancellation acting in a
  // blocking call is: deterministic, unlike cancelling a thread that may not
  // have reached its blocking call yet.
  static const bool works = [] {
    // Done in a child, because a failing unwind may abort the process; the parent then sees no
    // normal exit and answers false.
    const pid_t child = ::fork();
    if (child == 0) {
      // A first thread exit loads the unwinder outside any signal handler.
      pthread_t thread;
      auto plainExit = [](void*) -> void* { pthread_exit(nullptr); };
      if (pthread_create(&thread, nullptr, plainExit, nullptr) != 0) ::_exit(1);
      pthread_join(thread, nullptr);
      auto body = [](void*) -> void* {
        ::signal(SIGUSR1, [](int) { pthread_exit(PTHREAD_CANCELED); });
        ::raise(SIGUSR1);
        return nullptr;
      };
      if (pthread_create(&thread, nullptr, body, nullptr) != 0) ::_exit(1);
      void* result = nullptr;
      const bool ok = pthread_join(thread, &result) == 0 && result == PTHREAD_CANCELED;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }();
  return works;
}

// Goes depth first, so folders are empty when removed, and does not follow links: a test's link to
// /etc is itself deleted, not its target.
void TestUnit::removeTree(const std::string& folder) {
  ::nftw(
      folder.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

}  // namespace platform
