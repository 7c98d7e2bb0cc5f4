// The object behind a service's X::instance(). app/matrixapp_main.cpp builds the
// application's objects in start-up order and installs each before anything
// can reach it; tests install their own with ScopedInstall (testing/) and put
// back what was there. No service is built on its first use: a use before
// installation is a fault of the start-up order (see getOrDie).
#pragma once

#include <atomic>
#include <cstdlib>

#include "matrixapp/base/Debug.h"

template <class T>
class Installed {
 public:
  static T* get() { return slot().load(std::memory_order_acquire); }
  // Installs `object` (null uninstalls); returns what was installed before.
  // The caller keeps ownership: an installed object must outlive every use.
  static T* exchange(T* object) { return slot().exchange(object, std::memory_order_acq_rel); }

  // The installed object; a use before installation is a fault of the
  // start-up order and ends the process with a line naming the service.
  static T& getOrDie(const char* name) {
    if (T* installed = get()) return *installed;
    Diag() << name << "::instance() - used before start-up installed it";
    std::abort();
  }

 private:
  static std::atomic<T*>& slot() {
    static std::atomic<T*> installed{nullptr};
    return installed;
  }
};
