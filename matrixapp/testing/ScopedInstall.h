// Test helper: installs an object as a service's X::instance() for the
// guard's scope and puts back what was installed before.
#pragma once

#include <utility>

template <class T>
class ScopedInstall {
 public:
  explicit ScopedInstall(T* object) : previous_(T::install(object)) {}
  ~ScopedInstall() { T::install(previous_); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

 private:
  T* previous_;
};

// Test helper: an object of the test's own, built from `args` and installed
// as T::instance() for its lifetime.
template <class T>
class InstalledObject {
 public:
  template <class... Args>
  explicit InstalledObject(Args&&... args) : object_(std::forward<Args>(args)...) {}
  T& operator*() { return object_; }
  T* operator->() { return &object_; }

 private:
  T object_;
  ScopedInstall<T> installed_{&object_};
};
