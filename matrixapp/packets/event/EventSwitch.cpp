/*
 * Builds, serialises and prints the station-switch packet. Fields come from the caller or from
 * received bytes, and byteize puts them back at the offsets the receiving constructor uses, so
 * both sides must keep the same layout. The settings block is copied byte for byte without being
 * interpreted.
 */
#include "matrixapp/packets/event/EventSwitch.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/event/EventNames.h"

EventSwitch::EventSwitch(const Uid& destination, uint32_t type, const Uid& pod,
                         const WideName& podName, const Uid& station, const WideName& user,
                         uint32_t result, const VcmSettings& vcm)
    : EventPacket(kCommand, kSize, destination, type),
      pod_(pod),
      podName_(podName),
      station_(station),
      user_(user),
      result_(result),
      vcm_(vcm) {}

EventSwitch::EventSwitch(const uint8_t* bytes, size_t size)
    : EventPacket(bytes, size, kSize),
      pod_(receivedUidAt(bytes, size, kPodOffset)),
      podName_(receivedName(bytes, size, kPodNameOffset)),
      station_(receivedUidAt(bytes, size, kStationOffset)),
      user_(receivedName(bytes, size, kUserOffset)),
      result_(receivedByte(bytes, size, kResultOffset)) {
  // Each byte is fetched through receivedByte with the received size, as the other fields are,
  // rather than copied straight from the buffer.
  for (size_t i = 0; i < kVcmSize; ++i) vcm_[i] = receivedByte(bytes, size, kVcmOffset + i);
}

void EventSwitch::byteize(uint8_t* out) const {
  writeEventStart(out);
  pod_.toBytes(out + kPodOffset);
  podName_.toBytes(out + kPodNameOffset);
  station_.toBytes(out + kStationOffset);
  user_.toBytes(out + kUserOffset);
  // The result has one byte on the wire, so just its low eight bits are sent: 0x101 would go out
  // as 0x01.
  out[kResultOffset] = static_cast<uint8_t>(result_);
  std::copy(vcm_.begin(), vcm_.end(), out + kVcmOffset);
}

void EventSwitch::print(std::ostream& out, uint32_t mask) const {
  if (!printEventStart(out, mask, " EventSwitch     : ")) return;
  if (mask & PacketPrintMask::INFO)
    out << " Info: Type[" << EventNames::switchType(eventType()) << "] Cip" << pod_ << " CipName["
        << podName_ << "] Kiv" << station_ << " User[" << user_ << "] Result["
        << EventNames::switchResult(result_) << "] VcmSettings[]";
  out << "\n";
}
