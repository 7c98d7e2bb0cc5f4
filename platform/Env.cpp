#include "platform/Env.h"

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/RealEnv.h"
#include "platform/SimulatedEnv.h"

namespace platform {

namespace {
std::mutex installLock;
std::unique_ptr<Env> installed;
std::atomic<Env*> current{nullptr};

std::unique_ptr<Env> chooseByRoot() {
  const char* root = std::getenv("MATRIX_ROOT");
  if (root == nullptr || *root == '\0' || std::string(root) == "/")
    return std::make_unique<RealEnv>();
  return std::make_unique<SimulatedEnv>(root);
}
}  // namespace

Env& Env::instance() {
  Env* env = current.load(std::memory_order_acquire);
  if (env) return *env;
  std::lock_guard<std::mutex> hold(installLock);
  if (!installed) {
    installed = chooseByRoot();
    current.store(installed.get(), std::memory_order_release);
  }
  return *installed;
}

void Env::install(std::unique_ptr<Env> env) {
  std::lock_guard<std::mutex> hold(installLock);
  current.store(env.get(), std::memory_order_release);
  installed = std::move(env);
}

long Env::setting(const std::string&, long fallback) const { return fallback; }

const char* Env::readdir(DIR* dir) {
  const struct dirent64* entry = ::readdir64(dir);
  return entry ? entry->d_name : nullptr;
}

int Env::closedir(DIR* dir) { return ::closedir(dir); }

}  // namespace platform
