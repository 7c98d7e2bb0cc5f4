// Watches which data links have a device plugged in. Here: the connection
// test the packet factory and the server-side master use before forwarding
// to or re-polling a pod.
#pragma once

#include <cstdint>

class PortScanner {
 public:
  static PortScanner& instance();

  // A fresh reading of the server side: true while server port `port` has a
  // device; false for a failed reading and for any other port number.
  bool isConnected(int port);

  // Reads the server-side connectivity bitmap (bit i: port 129 + i) through
  // the device-information driver. False when the reading failed.
  bool readServerSide(uint64_t& bitmap);

 private:
  PortScanner() = default;
};
