// Cip in the name: a server pod.
// The unit's services for server pod updates: the communications
// controller's pending I/O, the port scanner, discovery and the device
// database as start-up installed them.
//
// Stateless; safe from any thread.
#pragma once

#include "matrixapp/update/CipUpdateServices.h"

class CipUpdateUnitServices : public CipUpdateServices {
 public:
  // The controller's pending I/O, which gives up after its own limit.
  bool sendToPod(PortNumber port, const uint8_t* bytes, size_t size) override;
  bool setScanEnabled(PortNumber port, bool on) override;
  bool isPortConnected(PortNumber port) override;
  bool isDeviceConnected(PortNumber port) override;
  void announcePod(PortNumber port, const Uid& pod, const WideName& name, bool up) override;
  void deviceDisconnected(PortNumber port) override;
};
