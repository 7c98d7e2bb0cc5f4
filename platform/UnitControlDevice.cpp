/*
 * Turns the control requests into gate changes on the shared DataLinks, which holds the link
 * state, and gets each known request's return value from logged().
 */
#include "platform/UnitControlDevice.h"

#include "platform/DeviceRequests.h"

namespace platform {

UnitControlDevice::UnitControlDevice(LogFile& log, DataLinks& links)
    : SimDevice("/dev/zor", log), links_(links) {}

int UnitControlDevice::ioctl(unsigned long request, const IoctlArg& arg) {
  switch (request) {
    case req::kZorAllLinksOff:
      return gate("all links off", DataLinks::Gate::AllOff, arg);
    case req::kZorServerLinksOn:
      return gate("server links on", DataLinks::Gate::ServerSideOn, arg);
    case req::kZorAllLinksOn:
      return gate("all links on", DataLinks::Gate::AllOn, arg);
    case req::kZorReboot:
      return logged("reboot (not carried out)", 0);
    default:
      return unknownRequest(request);
  }
}

int UnitControlDevice::gate(const char* what, DataLinks::Gate gate, const IoctlArg& arg) {
  int value = 0;
  // The integer only reaches the log line, the request alone picks the gate; an argument without
  // one gives -1 and leaves the gate unchanged.
  if (!arg.intValue(value)) return logged(what, -1);
  links_.setGate(gate);
  return logged(std::string(what) + " " + std::to_string(value), 0);
}

}  // namespace platform
