/*
 * Keeps a queue of scripted answers for each side and hands them out one per request. The add
 * methods append to a queue, and next takes from its front and remembers what it took. Every
 * public method holds the one lock for its whole run.
 */
#include "platform/DeviceInfoScript.h"

namespace platform {

void DeviceInfoScript::addServerReadings(std::initializer_list<uint64_t> bitmaps) {
  std::lock_guard<std::mutex> hold(lock_);
  for (uint64_t bitmap : bitmaps) server_.pending.push_back({bitmap, false});
}

void DeviceInfoScript::addServerFailure() {
  std::lock_guard<std::mutex> hold(lock_);
  server_.pending.push_back({0, true});
}

void DeviceInfoScript::addStationReadings(std::initializer_list<uint16_t> bitmaps) {
  std::lock_guard<std::mutex> hold(lock_);
  for (uint16_t bitmap : bitmaps) station_.pending.push_back({bitmap, false});
}

void DeviceInfoScript::addStationFailure() {
  std::lock_guard<std::mutex> hold(lock_);
  station_.pending.push_back({0, true});
}

void DeviceInfoScript::clear() {
  std::lock_guard<std::mutex> hold(lock_);
  // A new Side drops the queue, the remembered answer and the count together; a remembered answer
  // left behind would go on hiding the links.
  server_ = Side();
  station_ = Side();
}

std::optional<DeviceInfoScript::Reading> DeviceInfoScript::nextServerReading() {
  std::lock_guard<std::mutex> hold(lock_);
  return next(server_);
}

std::optional<DeviceInfoScript::Reading> DeviceInfoScript::nextStationReading() {
  std::lock_guard<std::mutex> hold(lock_);
  return next(station_);
}

size_t DeviceInfoScript::serverRequests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return server_.requests;
}

size_t DeviceInfoScript::stationRequests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return station_.requests;
}

// The caller must already hold lock_, which is not recursive. After {0x1, 0x3} the answers are
// 0x1, 0x3, 0x3 and so on; a failure queued last repeats in the same way.
std::optional<DeviceInfoScript::Reading> DeviceInfoScript::next(Side& side) {
  if (!side.pending.empty()) {
    side.last = side.pending.front();
    side.pending.pop_front();
  }
  if (side.last) ++side.requests;
  return side.last;
}

}  // namespace platform
