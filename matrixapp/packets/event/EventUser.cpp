/*
 * Builds, serialises and prints the login and logout packet, with the same offsets used for
 * reading received bytes and for writing them out again.
 */
#include "matrixapp/packets/event/EventUser.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/event/EventNames.h"

EventUser::EventUser(const Uid& destination, uint32_t type, const WideName& user,
                     const Uid& station, const WideName& stationName)
    : EventPacket(kCommand, kSize, destination, type),
      user_(user),
      station_(station),
      stationName_(stationName) {}

EventUser::EventUser(const uint8_t* bytes, size_t size)
    : EventPacket(bytes, size, kSize),
      user_(receivedName(bytes, size, kUserOffset)),
      station_(receivedUidAt(bytes, size, kStationOffset)),
      stationName_(receivedName(bytes, size, kStationNameOffset)) {}

// The start written first covers the fields before byte 21; the station name then ends the packet
// at byte 88, so the buffer must hold kSize bytes.
void EventUser::byteize(uint8_t* out) const {
  writeEventStart(out);
  user_.toBytes(out + kUserOffset);
  station_.toBytes(out + kStationOffset);
  stationName_.toBytes(out + kStationNameOffset);
}

void EventUser::print(std::ostream& out, uint32_t mask) const {
  if (!printEventStart(out, mask, " EventUser      : ")) return;
  // Without the INFO bit the field details are left out, but the line is still ended.
  if (mask & PacketPrintMask::INFO)
    out << " Info: Type[" << EventNames::userType(eventType()) << "] User[" << user_ << "] Kiv"
        << station_ << " KivName[" << stationName_ << "]";
  out << "\n";
}
