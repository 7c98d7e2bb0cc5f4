/*
 * Keeps the Uid and system name behind one mutex, which each getter and setter takes for itself.
 * Callers get copies, never references into the locked fields.
 */
#include "matrixapp/base/UnitIdentity.h"

#include "matrixapp/base/Installed.h"

UnitIdentity& UnitIdentity::instance() { return Installed<UnitIdentity>::getOrDie("UnitIdentity"); }

UnitIdentity* UnitIdentity::install(UnitIdentity* identity) {
  return Installed<UnitIdentity>::exchange(identity);
}

UnitIdentity::UnitIdentity(const Uid& uid, const WideName& name) : uid_(uid), systemName_(name) {}

Uid UnitIdentity::uid() const {
  std::lock_guard<std::mutex> hold(mutex_);
  // The copy is made before `hold` releases the mutex.
  return uid_;
}

WideName UnitIdentity::systemName() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return systemName_;
}

void UnitIdentity::set(const Uid& uid, const WideName& name) {
  std::lock_guard<std::mutex> hold(mutex_);
  // No getter can run between these two assignments.
  uid_ = uid;
  systemName_ = name;
}

void UnitIdentity::setSystemName(const WideName& name) {
  std::lock_guard<std::mutex> hold(mutex_);
  systemName_ = name;
}
