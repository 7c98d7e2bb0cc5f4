/*
 * Moves a batch of pod entries between a vector and a fixed 213-byte packet, and passes a received
 * batch to device discovery with its last-packet flag. Both constructors bound the vector to
 * kMaxEntries, and byteize relies on that, as it writes every entry without a check of its own.
 */
#include "matrixapp/packets/event/EventDeviceMultiple.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/event/EventDevice.h"
#include "matrixapp/packets/event/EventNames.h"
#include "matrixapp/packets/event/RemoteCipEvents.h"

EventDeviceMultiple::EventDeviceMultiple(const Uid& destination, uint32_t type, bool last,
                                         const std::vector<CipEntry>& entries)
    : EventPacket(kCommand, kSize, destination, type),
      last_(last),
      entries_(entries.begin(), entries.begin() + std::min(entries.size(), kMaxEntries)) {}

EventDeviceMultiple::EventDeviceMultiple(const uint8_t* bytes, size_t size)
    : EventPacket(bytes, size, kSize), last_(receivedByte(bytes, size, kLastOffset) != 0) {
  // The guard keeps the unsigned subtraction from wrapping to a huge number when the packet is
  // shorter than 23 bytes.
  const size_t held = size > kEntriesOffset ? (size - kEntriesOffset) / kEntrySize : 0;
  // The smallest of three limits wins. A 99-byte packet that claims 5 entries holds (99 - 23) / 38
  // = 2, so 2 are read, and an entry that is only partly there is dropped.
  const size_t count =
      std::min({size_t{receivedByte(bytes, size, kCountOffset)}, held, kMaxEntries});
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kEntriesOffset + i * kEntrySize;
    // On the wire the name comes first and the Uid 30 bytes later, the reverse of the order in
    // CipEntry.
    entries_.push_back(
        {receivedUidAt(bytes, size, at + WideName::kWireSize), receivedName(bytes, size, at)});
  }
}

void EventDeviceMultiple::byteize(uint8_t* out) const {
  writeEventStart(out);
  out[kLastOffset] = last_ ? 1 : 0;
  out[kCountOffset] = static_cast<uint8_t>(entries_.size());
  // Five entries end exactly at 23 + 5 * 38 = 213; with fewer, the slots after them are not
  // written here.
  for (size_t i = 0; i < entries_.size(); ++i) {
    uint8_t* entry = out + kEntriesOffset + i * kEntrySize;
    entries_[i].name.toBytes(entry);
    entries_[i].uid.toBytes(entry + WideName::kWireSize);
  }
}

void EventDeviceMultiple::print(std::ostream& out, uint32_t mask) const {
  if (!printEventStart(out, mask, " EventDeviceMultiple : ")) return;
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: Type[" << EventNames::deviceType(eventType(), false) << "] IsLastPkt["
      << (last_ ? "TRUE" : "FALSE") << "] ThisPkt[" << entries_.size() << "] Servers->\n";
  for (const CipEntry& entry : entries_)
    out << " Uid" << entry.uid << " Name[" << entry.name << "]\n";
}

int EventDeviceMultipleZor::process() {
  const bool on = eventType() == EventDevice::CIP_ON;
  if (!on && eventType() != EventDevice::CIP_OFF) return 0;
  if (!RemoteCipEvents::isFromSwitchLink(port(), "EventDeviceMultipleZor")) return 1;
  RemoteCipEvents* discovery = RemoteCipEvents::handler("EventDeviceMultipleZor");
  if (!discovery) return 1;
  if (on) {
    discovery->multipleCipsConnected(port(), entries(), isLast());
  } else {
    discovery->multipleRemoteCipsDisconnected(port(), entries(), isLast());
  }
  return 1;
}
