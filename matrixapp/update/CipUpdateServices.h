// Cip in the name: a server pod.
// What a server pod's update needs of the unit around it: the pod's link,
// the hot-plug scanner and discovery. CipUpdateUnitServices is the unit's;
// tests put a pod loader of their own behind it.
//
// Called from the thread that runs a pod's update; implementations must
// allow calls for several pods at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class Uid;
class WideName;

class CipUpdateServices {
 public:
  virtual ~CipUpdateServices() = default;

  // Queues `size` bytes (the caller's) for the pod on server port `port`
  // and waits, within a bounded time, until the link has finished them;
  // false when they were refused or not finished in that time.
  virtual bool sendToPod(PortNumber port, const uint8_t* bytes, size_t size) = 0;
  // Hot-plug scanning of the port on or off; false when the port cannot
  // be switched.
  virtual bool setScanEnabled(PortNumber port, bool on) = 0;
  // A fresh reading: whether a device is plugged into the port.
  virtual bool isPortConnected(PortNumber port) = 0;
  // Whether discovery holds a device on the port.
  virtual bool isDeviceConnected(PortNumber port) = 0;
  // Tells discovery, the stations and the management application that pod
  // `pod` (and the pods behind it) on `port` goes down for its update or is
  // back; going down first takes every route to it down.
  virtual void announcePod(PortNumber port, const Uid& pod, const WideName& name, bool up) = 0;
  // The pod did not come back: discovery forgets the port's device.
  virtual void deviceDisconnected(PortNumber port) = 0;
};
