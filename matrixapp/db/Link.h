// One occupied data-link port: the far device, the connection's state, how
// many users it carries and the server pod that connection leads to.
//
// A Link of the database shares its Device with the device's other Links and
// never frees it; a copied Link owns a Device copy of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "matrixapp/base/Uid.h"
#include "matrixapp/db/Device.h"

enum LinkState : int32_t { UNUSED = 0, USED = 1, PRIV = 3, ERROR = 4, BIOS = 5 };

class Link {
 public:
  static constexpr size_t kWireSize = 12;

  Link() = default;
  // Raises the device's link count.
  Link(int32_t localPort, int32_t remotePort, Device* device);
  // From the 12-byte form; no device (bytes 2 to 9 are not read).
  explicit Link(const uint8_t* wire);
  // Deep copy: the copy owns a copy of the Device.
  Link(const Link& other);
  Link& operator=(const Link&) = delete;
  // Lowers the device's link count.
  ~Link();

  // port, state, device Uid (8), remote port, user count; low 8 bits each.
  void toBytes(uint8_t* out) const;

  // Drops one user; at 0 users the route is cleared and the state UNUSED.
  // False, with no change, when no user is left.
  bool release();
  void clear();

  const Uid& routeUid() const { return routeUid_; }
  void setRouteUid(const Uid& uid) { routeUid_ = uid; }
  Device* device() const { return device_; }
  int32_t localPort() const { return localPort_; }
  int32_t remotePort() const { return remotePort_; }
  int32_t state() const { return state_; }
  void setState(int32_t state) { state_ = state; }
  int32_t userCount() const { return userCount_; }
  void setUserCount(int32_t count) { userCount_ = count; }

  void print(std::ostream& out) const;

 private:
  Uid routeUid_;
  Device* device_ = nullptr;
  std::unique_ptr<Device> ownDevice_;  // set on copies only
  int32_t localPort_ = 0;
  int32_t remotePort_ = 0;
  int32_t state_ = UNUSED;
  int32_t userCount_ = 0;
};
