/*
 * Turns calls of the sender facade into event packets and sends them on the given port. The
 * single-device and batch sends check their input first and, when they refuse it, write a
 * diagnostic line and send nothing. Device events take their type from the device's family, while
 * batches are always of the CIP types.
 */
#include "matrixapp/packets/event/EventSends.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/event/EventDevice.h"
#include "matrixapp/packets/event/EventDeviceMultiple.h"
#include "matrixapp/packets/event/EventName.h"

namespace event_sends {

// The ON type of a device family's pair (OFF is the next); 0 for a family
// without events.
uint32_t onTypeOf(DeviceFamily family) {
  // Switching on the raw byte lets 0x10 and 0x11 share one result.
  switch (static_cast<uint8_t>(family)) {
    case 0x10:
    case 0x11:
      return EventDevice::CIP_ON;
    case 0x20:
      return EventDevice::ZOR_ON;
    case 0x30:
      return EventDevice::ERM_ON;
    case 0x40:
      return EventDevice::KIV_ON;
    case 0x50:
      return EventDevice::RCM_ON;
    default:
      return 0;
  }
}

}  // namespace event_sends

void EventSends::sendDeviceEventdeviceName(PortNumber port, const Uid& destination,
                                           const Uid& device, const WideName& name, bool on,
                                           PortNumber localPort, PortNumber remotePort) {
  const uint32_t onType = event_sends::onTypeOf(device.family());
  if (onType == 0) {
    DIAG_IF(CRITICAL_ERRORS) << " CHZor::sendDeviceEventdeviceName() - Error invalid Uid" << device
                             << " not sending event ";
    return;
  }
  // OFF is reached as onType + 1, so this relies on each pair in EventDevice staying adjacent, ON
  // first.
  printAndSend(
      EventDeviceZor(destination, on ? onType : onType + 1, device, name, localPort, remotePort),
      port);
}

void EventSends::sendNameChangedEvent(PortNumber port, const Uid& destination, const Uid& device,
                                      const WideName& oldName, const WideName& newName,
                                      const Uid& station) {
  EventNameZor(destination, EventName::NAME_UPDATED, device, oldName, newName, station, WideName())
      .send(port);
}

void EventSends::sendMultipleCipEvent(PortNumber port, const Uid& destination, bool on,
                                      const std::vector<CipEntry>& servers, bool last) {
  // The whole list is checked before the first packet goes out, so an oversized one is never sent
  // in part.
  if (servers.size() > kMaxMultipleCips) {
    DIAG_IF(CRITICAL_ERRORS) << " CHZor::sendMultipleCipEvent() - Error vector size "
                             << servers.size() << " is out of bounds";
    return;
  }
  const uint32_t type = on ? EventDevice::CIP_ON : EventDevice::CIP_OFF;
  // With five entries to a packet, 12 servers go out as 0-4, 5-9 and 10-11; min keeps the final
  // batch inside the list.
  for (size_t first = 0; first < servers.size(); first += EventDeviceMultiple::kMaxEntries) {
    const size_t end = std::min(first + EventDeviceMultiple::kMaxEntries, servers.size());
    const std::vector<CipEntry> batch(servers.begin() + first, servers.begin() + end);
    printAndSend(EventDeviceMultipleZor(destination, type, last && end == servers.size(), batch),
                 port);
  }
}
