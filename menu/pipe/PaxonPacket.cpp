/*
 * Fills, prints and sends one addressed packet held in a fixed byte array. The valid flag ties the
 * methods together: setUidPacket() clears it before it touches a byte, and buildControl() sets it
 * after the whole fill has succeeded. While it is clear, the getters and writeTo() throw, and
 * toString() prints a placeholder.
 */
#include "menu/pipe/PaxonPacket.h"

#include "lib/io/ByteArrayOutputStream.h"
#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"

using classlib::CorvaneUid;
using classlib::String;

namespace {
constexpr int kPacketDestinationOffset = 4;
constexpr int kPacketSourceOffset = 12;
constexpr int kPacketFirstDataOffset = 20;
constexpr int kPacketUidLength = 8;
}  // namespace

PaxonPacket::~PaxonPacket() = default;

String PaxonPacket::toString() const {
  String text = getClassName() + " [";
  if (!valid_) {
    text.append("packet invalid");
  } else {
    for (int i = 0; i < length_; ++i) {
      if (i > 0) text.append(' ');
      text.append(classlib::Integer::toHexString(bytes_[i]));
    }
  }
  return text.append(']');
}

int PaxonPacket::getCommand() const {
  checkPacketValid();
  return bytes_[3];
}

int PaxonPacket::getLength() const {
  checkPacketValid();
  return length_;
}

void PaxonPacket::setUidPacket(uint8_t marker, uint8_t command, int totalLength,
                               const CorvaneUid* source, const CorvaneUid* destination,
                               uint8_t firstData) {
  // Cleared first, so that a refused length or a Uid that throws halfway leaves a packet that
  // cannot be sent, even if it was valid before.
  valid_ = false;
  if (totalLength <= kPacketFirstDataOffset || totalLength > kCapacity)
    throw new classlib::IllegalArgumentException("PaxonPacket::setUidPacket");
  bytes_[0] = marker;
  bytes_[1] = marker;
  // A Control packet of 21 bytes gets 18 here, which is 0x12.
  bytes_[2] = static_cast<uint8_t>(totalLength - 3);
  bytes_[3] = command;
  length_ = totalLength;
  putUid(destination, kPacketDestinationOffset);
  putUid(source, kPacketSourceOffset);
  bytes_[kPacketFirstDataOffset] = firstData;
}

void PaxonPacket::buildControl(const CorvaneUid* source, const CorvaneUid* destination,
                               uint8_t purpose) {
  setUidPacket(kMarker, kControlCommand, kControlLength, source, destination, purpose);
  valid_ = true;
}

void PaxonPacket::checkPacketValid() const {
  if (!valid_) throw new classlib::IllegalArgumentException("PaxonPacket::checkPacketValid");
}

void PaxonPacket::writeTo(classlib::OutputStream* out) const {
  if (out == nullptr) throw new classlib::NullPointerException("PaxonPacket::writeTo");
  if (!valid_) throw new classlib::RuntimeException("PaxonPacket::writeTo: packet invalid");
  if (length_ < 1) return;
  out->write(bytes_, length_);
  out->flush();
}

void PaxonPacket::putUid(const CorvaneUid* uid, int offset) {
  if (uid == nullptr) {
    // Zeroed explicitly, because a reused packet still holds the Uid of its previous fill.
    for (int i = 0; i < kPacketUidLength; ++i) bytes_[offset + i] = 0;
    return;
  }
  // The stream lies over the field's eight bytes, so the Uid writes itself straight into the
  // packet.
  classlib::ByteArrayOutputStream field(bytes_ + offset, kPacketUidLength);
  uid->writeTo(field);
}
