// Which data links have a device plugged in, as the device-information
// driver "/dev/di" reports it: one consistent reading of a side at a time,
// and the connection test the packet factory and the server-side link
// masters use before forwarding to or re-polling a pod. The port scanner
// (switching/) follows the ports through discovery on top of these readings.
//
// Each single request is made under the driver lock, from the open of
// "/dev/di" to its close; DiInterface's lock is taken inside it (lock order:
// driver lock, then DiInterface). Any thread may read.
#pragma once

#include <cstdint>
#include <string>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/sync/MutexObject.h"

class PortConnectivity {
 public:
  // Attempts of one server-side reading before it is given up: a driver
  // that keeps disagreeing with itself must not hold the caller for ever.
  static constexpr int kMaxServerAttempts = 10;
  // Pause after each server-side attempt (unit ms).
  static constexpr int kAttemptPauseMs = 5;

  // The readings main() installed.
  static PortConnectivity& instance();
  static PortConnectivity* install(PortConnectivity* object);
  PortConnectivity() = default;
  PortConnectivity(const PortConnectivity&) = delete;
  PortConnectivity& operator=(const PortConnectivity&) = delete;

  // One consistent reading of the server side (bit i: port 129 + i): a first
  // reading of 0 is taken at once, any other value needs a second, agreeing
  // one. False when a request failed (a failed request is no reading of 0)
  // or no two attempts agreed within kMaxServerAttempts.
  bool getCipSideDeviceInfo(uint64_t& bitmap);
  // One reading of the user side (bit i: port i + 1); false when the driver
  // did not open or the request failed.
  bool getKivSideDeviceInfo(uint16_t& bitmap);

  // A fresh reading of the server side: true while server port `port` has a
  // device; false for a failed reading and for any other port number.
  bool isConnected(PortNumber port);

  // "result " and one character per port of a side ('1' connected), from
  // the lowest port up.
  static std::string bitmapText(uint64_t bitmap, int ports);

 private:
  enum class Attempt { READ, FAILED };
  // One server-side request into `slot` under the driver lock.
  Attempt readServerOnce(uint64_t& slot);

  MutexObject driverLock_;
};
