/*
 * Holds the wire form of a name change and, on receipt, reports a renamed server pod to device
 * discovery and marks the packet for replication. Every field has a fixed offset and there is no
 * short form, so parsing and byteize mirror each other field by field. In process the two effects
 * are independent of each other.
 */
#include "matrixapp/packets/event/EventName.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/event/EventNames.h"
#include "matrixapp/packets/event/RemoteCipEvents.h"

EventName::EventName(const Uid& destination, uint32_t type, const Uid& device,
                     const WideName& oldName, const WideName& newName, const Uid& station,
                     const WideName& changedBy)
    : EventPacket(kCommand, kSize, destination, type),
      device_(device),
      oldName_(oldName),
      newName_(newName),
      station_(station),
      changedBy_(changedBy) {}

EventName::EventName(const uint8_t* bytes, size_t size)
    : EventPacket(bytes, size, kSize),
      device_(receivedUidAt(bytes, size, kDeviceOffset)),
      oldName_(receivedName(bytes, size, kOldNameOffset)),
      newName_(receivedName(bytes, size, kNewNameOffset)),
      station_(receivedUidAt(bytes, size, kStationOffset)),
      changedBy_(receivedName(bytes, size, kChangedByOffset)) {}

void EventName::byteize(uint8_t* out) const {
  writeEventStart(out);
  device_.toBytes(out + kDeviceOffset);
  oldName_.toBytes(out + kOldNameOffset);
  newName_.toBytes(out + kNewNameOffset);
  station_.toBytes(out + kStationOffset);
  changedBy_.toBytes(out + kChangedByOffset);
}

void EventName::print(std::ostream& out, uint32_t mask) const {
  if (!printEventStart(out, mask, " EventName      : ")) return;
  if (mask & PacketPrintMask::INFO)
    out << " Info: Type[" << EventNames::nameType(eventType()) << "] Device" << device_
        << " OldName[" << oldName_ << "] NewName[" << newName_ << "] Kiv" << station_
        << " ChangedBy[" << changedBy_ << "]";
  out << "\n";
}

int EventNameZor::process() {
  if (eventType() != NAME_UPDATED) return 1;
  // Without a handler only the report is skipped; the replication choice below is still made. The
  // new name is passed before the old one, the reverse of the constructor and the wire.
  if (RemoteCipEvents* discovery = RemoteCipEvents::handler("EventNameZor"))
    discovery->cipNameChanged(port(), device(), newName(), oldName(), station());
  // On a switch that is not the master, a change that comes from anything but a user station is
  // reported but not marked.
  if (PersistDB::instance().isMaster() || source().family() == DeviceFamily::USER_STATION)
    setReplicate(true);
  return 1;
}
