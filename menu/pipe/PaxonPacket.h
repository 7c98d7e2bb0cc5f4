// Paxon in the name: the application packet protocol.
// One raw application packet as the console menu sends it, in a buffer of
// 260 bytes. A new packet is empty and not valid; filling it
// (setUidPacket) leaves it not valid until the caller marks it so
// (buildControl does).
//
// An addressed packet: bytes 0 and 1 the marker (0x60), byte 2 the total
// length minus 3, byte 3 the command, bytes 4-11 the destination Uid,
// 12-19 the source Uid, byte 20 the first data byte.
//
// Failures throw (by pointer): IllegalArgumentException
// "PaxonPacket::checkPacketValid" (length or command of a packet not
// valid), "PaxonPacket::setUidPacket" (a total length outside 21..260);
// NullPointerException "PaxonPacket::writeTo" (no stream);
// RuntimeException "PaxonPacket::writeTo: packet invalid"; and
// RuntimeException "CorvaneUid::writeTo: invalid UID" for an identifier
// that is not valid.
//
// A value used by one thread; no lock.
#pragma once

#include <cstdint>

#include "lib/id/CorvaneUid.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"
#include "menu/Message.h"

class PaxonPacket : public classlib::Object, public Message {
 public:
  static constexpr int kCapacity = 260;
  static constexpr uint8_t kMarker = 0x60;
  static constexpr uint8_t kControlCommand = 0x45;
  static constexpr int kControlLength = 21;

  PaxonPacket() = default;
  ~PaxonPacket() override;

  // "PaxonPacket [60 60 12 45 ...]": the bytes in use in lower-case
  // hexadecimal without leading zeros; "packet invalid" between the
  // brackets for a packet that is not valid.
  classlib::String toString() const override;
  // Byte 3.
  int getCommand() const override;
  bool isValid() const { return valid_; }
  int getLength() const;

  // Fills the header, both Uids (nullptr: 8 zero bytes) and byte 20; the
  // packet is not valid afterwards.
  void setUidPacket(uint8_t marker, uint8_t command, int totalLength,
                    const classlib::CorvaneUid* source, const classlib::CorvaneUid* destination,
                    uint8_t firstData);
  // A Control packet (0x45, 21 bytes) with the purpose as its data; valid.
  void buildControl(const classlib::CorvaneUid* source, const classlib::CorvaneUid* destination,
                    uint8_t purpose);
  void checkPacketValid() const;
  // The bytes in use in one write, then a flush; nothing for a packet of
  // length 0.
  void writeTo(classlib::OutputStream* out) const;

 private:
  void putUid(const classlib::CorvaneUid* uid, int offset);

  uint8_t bytes_[kCapacity] = {};
  int length_ = 0;
  bool valid_ = false;
};
