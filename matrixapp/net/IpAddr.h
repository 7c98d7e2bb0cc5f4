// The addresses of the unit's Ethernet interface "eth0", read through the
// platform layer (the simulated unit answers from its settings).
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {
struct InterfaceInfo;
}

class IpAddr {
 public:
  // The object main() installed.
  static IpAddr& instance();
  static IpAddr* install(IpAddr* object);
  IpAddr() = default;

  // Reads the current settings of "eth0"; false when they cannot be read.
  static bool queryEth0(platform::InterfaceInfo& info);

  // Copies the interface address of "eth0", network byte order (first byte
  // = first dotted number), into `address`. False, with a diagnostic, when
  // the interface has no address.
  bool retrieveIpAddress(uint8_t address[4]);
  // Copies the 6-byte hardware address of "eth0".
  bool retrieveEthernetAddress(uint8_t mac[6]);
  // Copies the netmask of "eth0", network byte order.
  bool retrieveNetmask(uint8_t netmask[4]);
  // Prints the address last read by retrieveIpAddress, whatever the switches.
  void printIp();

 private:
  std::mutex mutex_;  // guards lastAddress_ (start-up and dispatch threads)
  uint8_t lastAddress_[4] = {0, 0, 0, 0};
};

// Writes the host-order IPv4 `value` as 4 bytes, first dotted number first.
void storeIpv4(uint32_t value, uint8_t out[4]);
