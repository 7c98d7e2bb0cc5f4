#include "matrixapp/base/UnitIdentity.h"

UnitIdentity& UnitIdentity::instance() {
  static UnitIdentity* identity = new UnitIdentity;  // outlives every thread
  return *identity;
}

Uid UnitIdentity::uid() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return uid_;
}

WideName UnitIdentity::systemName() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return systemName_;
}

void UnitIdentity::set(const Uid& uid, const WideName& name) {
  std::lock_guard<std::mutex> hold(mutex_);
  uid_ = uid;
  systemName_ = name;
}

void UnitIdentity::setSystemName(const WideName& name) {
  std::lock_guard<std::mutex> hold(mutex_);
  systemName_ = name;
}
