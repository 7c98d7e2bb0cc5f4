/*
 * Answers each address query by reading eth0 afresh through the platform layer and copying the
 * result out as bytes. Only the interface address is also remembered, under the mutex, so that
 * printIp can show it later without another query. A failed query leaves the caller's buffer
 * untouched.
 */
#include "matrixapp/net/IpAddr.h"

#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "platform/Env.h"

// Shifting makes the result independent of the host's byte order: 0x7F000009 becomes 127, 0, 0, 9.
void storeIpv4(uint32_t value, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

bool IpAddr::queryEth0(platform::InterfaceInfo& info) {
  return platform::env().getInterface("eth0", info);
}

IpAddr& IpAddr::instance() { return Installed<IpAddr>::getOrDie("IpAddr"); }

IpAddr* IpAddr::install(IpAddr* object) { return Installed<IpAddr>::exchange(object); }

bool IpAddr::retrieveIpAddress(uint8_t address[4]) {
  platform::InterfaceInfo info;
  // An address of 0 counts as none even though the query succeeded; lastAddress_ then keeps its
  // earlier value.
  if (!queryEth0(info) || info.address == 0) {
    DIAG_IF(CRITICAL_ERRORS) << "IpAddr::Local IP Address Unavailable";
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  storeIpv4(info.address, lastAddress_);
  std::memcpy(address, lastAddress_, 4);
  return true;
}

bool IpAddr::retrieveEthernetAddress(uint8_t mac[6]) {
  platform::InterfaceInfo info;
  if (!queryEth0(info)) {
    DIAG_IF(CRITICAL_ERRORS) << "IpAddr::retrieveEthernetAddress - MAC Address Unavailable";
    return false;
  }
  std::memcpy(mac, info.hwaddr, 6);
  return true;
}

bool IpAddr::retrieveNetmask(uint8_t netmask[4]) {
  platform::InterfaceInfo info;
  if (!queryEth0(info)) {
    DIAG_IF(ETHERNET) << "IpAddr::retrieveNetmask - Netmask Address Unavailable";
    return false;
  }
  storeIpv4(info.netmask, netmask);
  return true;
}

void IpAddr::printIp() {
  std::lock_guard<std::mutex> lock(mutex_);
  Diag() << "IpAddr::printIp - IpAddress = " << int{lastAddress_[0]} << '.' << int{lastAddress_[1]}
         << '.' << int{lastAddress_[2]} << '.' << int{lastAddress_[3]};
}
