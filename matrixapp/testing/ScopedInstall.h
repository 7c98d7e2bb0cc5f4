// Test helper: installs an object as a service's X::instance() for the
// guard's scope and puts back what was installed before.
#pragma once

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
