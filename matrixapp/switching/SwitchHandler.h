// Front end of the crosspoint matrix driver "/dev/ms", which connects each
// user-side input to at most one server-side output, with or without the
// server's keyboard and mouse (the pod). Every operation opens the driver
// under both board locks, makes its request(s) and closes it again.
#pragma once

#include "platform/DeviceRequests.h"

using SwitchSettings = platform::SwitchSettings;

struct SwitchStatus {
  bool ok = false;      // the request could be made
  bool hasPod = false;  // the input's settings are anything but video only
  int cipPort = 0;      // the server port the input is connected to; 0 when none
};

class SwitchHandler {
 public:
  // The object main() installed.
  static SwitchHandler& instance();
  static SwitchHandler* install(SwitchHandler* object);
  SwitchHandler() = default;

  SwitchStatus getSwitchStatus(int kivPort);
  // Disconnects the input; the device database's switch table forgets it
  // in every case.
  bool removeSwitch(int kivPort);
  bool changePodStatus(int kivPort, bool give);
  bool addSwitch(int kivPort, int cipPort, bool withPod);
  // Takes the pod from one input and gives it to another; both requests are
  // made whatever the first gave.
  bool swapPod(int fromKivPort, int toKivPort);
  // Moves an input to a new output, removing the old connection first when
  // asked; the add is made even when the remove failed.
  bool swapSwitch(int kivPort, bool removeFirst, int cipPort, bool withPod);
  // Start-up: disconnects input `index` (0-based), silently.
  void clearInput(int index);
  SwitchStatus dumpInport(int kivPort);
  // Writes the diagnostic line of one record.
  void Matrix(const SwitchSettings& settings) const;

 private:
  bool openMsDriver();
  void closeMsDriver();
  // One request; false (with the message under switch 1) when it failed.
  bool request(unsigned long code, SwitchSettings& record, const char* failure);

  int fd_ = -1;
};
