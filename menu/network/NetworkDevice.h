// The address, netmask and hardware address of a named network interface,
// read and set through the platform (platform::Env interfaces). Every
// operation first checks the name (MacAddress::checkDeviceName). Each
// setter issues only its own request: setting the address or the netmask
// also sets the broadcast address of the new network, and setting the
// address sets the netmask again (the kernel gives a new address its class's
// netmask); the hardware address is never written with them.
//
// A request the system refuses throws IoException
// "NetworkDevice::getIoctl: <error text>" (reading) or
// "NetworkDevice::setIoctl: <error text>" (setting); the interface is then
// unchanged. Static operations only.
#pragma once

#include "lib/lang/String.h"
#include "menu/network/InetAddress.h"
#include "menu/network/MacAddress.h"

class NetworkDevice {
 public:
  NetworkDevice() = delete;

  static InetAddress getAddress(const classlib::String& name);
  static InetAddress getNetmask(const classlib::String& name);
  static MacAddress getHardwareAddress(const classlib::String& name);
  static void setAddress(const classlib::String& name, const InetAddress& address);
  static void setNetmask(const classlib::String& name, const InetAddress& netmask);
  static void setHardwareAddress(const classlib::String& name, const MacAddress& address);
};
