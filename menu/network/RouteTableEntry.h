// One row of the IPv4 routing table: interface, destination, gateway,
// netmask (InetAddress; an unset one reads as 0.0.0.0), flags, metric,
// window, irtt and mtu (default 64). toString():
//   RouteTableEntry [interface=eth0, destination=0.0.0.0, gateway=10.0.0.1,
//   netmask=0.0.0.0, flags=UG]
// with the letters of the set flags in the order U G H R D M ! ("none" for
// no flag). A value.
#pragma once

#include <cstdint>

#include "lib/lang/Object.h"
#include "lib/lang/String.h"
#include "menu/network/InetAddress.h"

class RouteTableEntry : public classlib::Object {
 public:
  static constexpr uint32_t kUp = 1;
  static constexpr uint32_t kGateway = 2;
  static constexpr uint32_t kHost = 4;
  static constexpr uint32_t kReinstate = 8;
  static constexpr uint32_t kDynamic = 16;
  static constexpr uint32_t kModified = 32;
  static constexpr uint32_t kReject = 0x200;
  static constexpr int kDefaultMtu = 64;

  RouteTableEntry() = default;

  classlib::String getInterface() const { return interface_; }
  void setInterface(const classlib::String& interface) { interface_ = interface; }
  InetAddress getDestination() const { return destination_; }
  void setDestination(const InetAddress& destination) { destination_ = destination; }
  InetAddress getGateway() const { return gateway_; }
  void setGateway(const InetAddress& gateway) { gateway_ = gateway; }
  InetAddress getNetmask() const { return netmask_; }
  void setNetmask(const InetAddress& netmask) { netmask_ = netmask; }
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  int getMetric() const { return metric_; }
  void setMetric(int metric) { metric_ = metric; }
  int getWindow() const { return window_; }
  void setWindow(int window) { window_ = window; }
  int getIrtt() const { return irtt_; }
  void setIrtt(int irtt) { irtt_ = irtt; }
  int getMtu() const { return mtu_; }
  void setMtu(int mtu) { mtu_ = mtu; }

  classlib::String toString() const override;

 private:
  classlib::String interface_;
  InetAddress destination_;
  InetAddress gateway_;
  InetAddress netmask_;
  uint32_t flags_ = 0;
  int metric_ = 0;
  int window_ = 0;
  int irtt_ = 0;
  int mtu_ = kDefaultMtu;
};
