/*
 * Builds, serialises and prints the password-change packet. One constructor takes the five fields
 * as values and the other reads them from received bytes; byteize writes them back at the same
 * offsets, so a change of layout has to reach both the reading and the writing side.
 */
#include "matrixapp/packets/event/EventPassword.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/event/EventNames.h"

EventPassword::EventPassword(const Uid& destination, uint32_t type, const WideName& user,
                             const WideName& oldPassword, const WideName& newPassword,
                             const Uid& station, const WideName& changedBy)
    : EventPacket(kCommand, kSize, destination, type),
      user_(user),
      oldPassword_(oldPassword),
      newPassword_(newPassword),
      station_(station),
      changedBy_(changedBy) {}

EventPassword::EventPassword(const uint8_t* bytes, size_t size)
    : EventPacket(bytes, size, kSize),
      user_(receivedName(bytes, size, kUserOffset)),
      oldPassword_(receivedName(bytes, size, kOldPasswordOffset)),
      newPassword_(receivedName(bytes, size, kNewPasswordOffset)),
      station_(receivedUidAt(bytes, size, kStationOffset)),
      changedBy_(receivedName(bytes, size, kChangedByOffset)) {}

// The buffer needs room for kSize bytes: the last name starts at 119 and fills the 30 bytes up to
// 148.
void EventPassword::byteize(uint8_t* out) const {
  writeEventStart(out);
  user_.toBytes(out + kUserOffset);
  oldPassword_.toBytes(out + kOldPasswordOffset);
  newPassword_.toBytes(out + kNewPasswordOffset);
  station_.toBytes(out + kStationOffset);
  changedBy_.toBytes(out + kChangedByOffset);
}

// When printEventStart returns false nothing more is written, not even the newline.
void EventPassword::print(std::ostream& out, uint32_t mask) const {
  if (!printEventStart(out, mask, " EventPassword      : ")) return;
  if (mask & PacketPrintMask::INFO)
    out << " Info: Type[" << EventNames::passwordType(eventType()) << "] User[" << user_ << "] Kiv"
        << station_ << " ChangedBy[" << changedBy_ << "]";
  out << "\n";
}
