#include "platform/TestUnit.h"

#include <ftw.h>
#include <pthread.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform {

namespace {
std::string makeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/matrix-unit-XXXXXX";
  if (!::mkdtemp(&pattern[0])) throw std::runtime_error("TestUnit: mkdtemp failed");
  return pattern;
}
}  // namespace

TestUnit::TestUnit(std::initializer_list<Setting> settings)
    : folder_(makeTempFolder()) {
  UnitConfig config(folder_ + "/unit.conf");
  for (const auto& setting : settings) config.set(setting.key, setting.value);
  auto env = std::make_unique<SimulatedEnv>(folder_);
  env_ = env.get();
  folder_ = env->root();
  Env::install(std::move(env));
}

TestUnit::~TestUnit() {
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
  static const bool works = [] {
    const pid_t child = ::fork();
    if (child == 0) {
      pthread_t sleeper;
      auto block = [](void*) -> void* {
        ::pause();
        return nullptr;
      };
      if (pthread_create(&sleeper, nullptr, block, nullptr) != 0) ::_exit(1);
      void* result = nullptr;
      const bool ok = pthread_cancel(sleeper) == 0 && pthread_join(sleeper, &result) == 0 &&
                      result == PTHREAD_CANCELED;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return works;
}

void TestUnit::removeTree(const std::string& folder) {
  ::nftw(
      folder.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

}  // namespace platform
