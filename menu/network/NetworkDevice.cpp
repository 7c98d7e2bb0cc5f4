#include "menu/network/NetworkDevice.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/lang/Exception.h"
#include "menu/TextBytes.h"
#include "platform/Env.h"

using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace network_device {

platform::InterfaceInfo read(const String& name) {
  MacAddress::checkDeviceName(name);
  platform::InterfaceInfo info;
  if (!platform::env().getInterface(textBytes(name), info))
    throw new classlib::IoException(String("NetworkDevice::getIoctl: ") + std::strerror(errno));
  return info;
}

// Only the `settings` named: a running interface refuses a hardware address.
void write(const String& name, const platform::InterfaceInfo& info, unsigned settings) {
  if (!platform::env().setInterface(textBytes(name), info, settings))
    throw new classlib::IoException(String("NetworkDevice::setIoctl: ") + std::strerror(errno));
}

// The broadcast address of the network of `info`'s address and netmask.
void setBroadcast(platform::InterfaceInfo& info) {
  info.broadcast = (info.address & info.netmask) | ~info.netmask;
}

}  // namespace network_device

InetAddress NetworkDevice::getAddress(const String& name) {
  return InetAddress(network_device::read(name).address);
}

InetAddress NetworkDevice::getNetmask(const String& name) {
  return InetAddress(network_device::read(name).netmask);
}

MacAddress NetworkDevice::getHardwareAddress(const String& name) {
  const platform::InterfaceInfo info = network_device::read(name);
  classlib::ByteArrayInputStream bytes(info.hwaddr, MacAddress::kSize);
  MacAddress address;
  address.read(&bytes);
  return address;
}

void NetworkDevice::setAddress(const String& name, const InetAddress& address) {
  platform::InterfaceInfo info = network_device::read(name);
  info.address = address.toValue();
  network_device::setBroadcast(info);
  // The kernel gives a new address the netmask of its address class: the
  // interface's own is set again.
  network_device::write(name, info,
                        platform::kSetAddress | platform::kSetNetmask | platform::kSetBroadcast);
}

void NetworkDevice::setNetmask(const String& name, const InetAddress& netmask) {
  platform::InterfaceInfo info = network_device::read(name);
  info.netmask = netmask.toValue();
  network_device::setBroadcast(info);
  network_device::write(name, info, platform::kSetNetmask | platform::kSetBroadcast);
}

void NetworkDevice::setHardwareAddress(const String& name, const MacAddress& address) {
  platform::InterfaceInfo info = network_device::read(name);
  for (int i = 0; i < MacAddress::kSize; ++i)
    info.hwaddr[i] = static_cast<uint8_t>(address.byteAt(i));
  network_device::write(name, info, platform::kSetHwaddr);
}
