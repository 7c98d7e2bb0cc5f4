// One link-layer packet of the update engine: the content of one BDTP frame
// between leader and trailer, without the checksum, byte for byte:
//
//   offset 0  header: bits 7-6 packet type, bits 5-0 sequence number 0..63
//          1  first address byte
//          2  second address byte
//          3  count N of the bytes that follow (command byte and payload)
//          4  command code, present when N >= 1
//          5  payload, N - 1 bytes, at most 251
//
// A sender builds a packet from fields: every field is checked before
// anything is stored, and the command code must be allowed for the type
// (BdtpCommandCodes.h). A receiver fills one with readFrom() from the
// content of one frame: only the counts are checked there. A packet writes
// itself to a frame writer (BdtpPacketOutputStream.h) as one frame.
//
// Failures are class-library exceptions thrown by pointer; the catcher
// deletes them. A packet is a plain value used by one thread at a time.
#pragma once

#include <cstdint>

#include "lib/io/InputStream.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"

class BdtpPacket : public classlib::Object {
 public:
  // Packet types (header bits 7-6).
  static constexpr int kApplicationMessage = 0x00;
  static constexpr int kPoll = 0x40;
  static constexpr int kAcknowledge = 0x80;
  static constexpr int kOutOfBandMessage = 0xC0;

  static constexpr int kHeaderLength = 4;
  static constexpr int kMaxPayloadDataSize = 251;
  // Header, command byte and the largest payload.
  static constexpr int kMaxLength = kHeaderLength + 1 + kMaxPayloadDataSize;
  static constexpr int kMaxSequenceNumber = 63;

  // Empty: no bytes, not valid.
  BdtpPacket();
  // Copies as setValue() does.
  BdtpPacket(const BdtpPacket& other);
  BdtpPacket& operator=(const BdtpPacket& other);
  // Header only (N = 0).
  BdtpPacket(int type, int sequenceNumber, int address1, int address2);
  // With a command byte (N = 1).
  BdtpPacket(int type, int sequenceNumber, int address1, int address2, int commandCode);
  // With a command byte and `count` payload bytes copied from `payload`
  // (N = count + 1; every presence flag set, even for count 0).
  BdtpPacket(int type, int sequenceNumber, int address1, int address2, int commandCode,
             const uint8_t* payload, int count);
  ~BdtpPacket() override;

  // Becomes a copy of a valid `other`, or empty when `other` is not valid.
  // NullPointerException "BdtpPacket::setValue" for nullptr.
  void setValue(const BdtpPacket* other);
  // A new plain BdtpPacket with the same content, whatever this class is.
  BdtpPacket* clone() const override;
  // Class name, " [", the bytes in lower-case hex separated by blanks (or
  // "packet invalid"), "]": "BdtpPacket [45 60 60 0]".
  classlib::String toString() const override;
  // Built or read completely; subclasses may ask more.
  virtual bool isValid() const;

  // The accessors below throw IllegalArgumentException
  // "BdtpPacket::checkPacketValid" on a packet that is not valid.
  int getType() const;
  int getSequenceNumber() const;
  // Replaces bits 5-0 of the header, keeping the type; no validity check.
  void setSequenceNumber(int sequenceNumber);
  // RuntimeException "BdtpPacket::getCommandCode" without a command byte.
  int getCommandCode() const;
  // N - 1; RuntimeException "BdtpPacket::getPayloadDataSize" without payload.
  int getPayloadDataSize() const;
  // Resizes the payload (0: none); its bytes are left for the caller to fill.
  void setPayloadDataSize(int size);
  // Copies `count` bytes of `source` into the payload from `offset` on.
  void setPayloadData(const uint8_t* source, int offset, int count);
  // Copies min(maximum, payload size) payload bytes to `destination`;
  // returns that count.
  int getPayloadData(uint8_t* destination, int maximum) const;
  int getPayloadByteAt(int index) const;
  // Payload bytes are present (a received count above 1, or built with
  // a payload).
  bool hasPayload() const { return hasPayload_; }

  // Writes the content in one write of `out`, then flushes it: one frame on
  // a frame writer. RuntimeException "BdtpPacket::writeTo: packet invalid"
  // when isValid() is false.
  void writeTo(classlib::OutputStream* out) const;
  // Fills the packet from the content of one frame read from `in` (header
  // and counted bytes; a surplus stays unread). IoException
  // "BdtpPacket::readFrom" when `in` has fewer bytes than announced; the
  // packet is then not valid.
  void readFrom(classlib::InputStream* in);

  // Each throws IllegalArgumentException with its own name as message.
  static void checkType(int type);
  static void checkSequenceNumber(int sequenceNumber);
  static void checkAddress(int address);
  static void checkCommandCode(int commandCode, int type);
  static void checkPayloadDataSize(int size);

 protected:
  // Of the valid flag itself, not of the virtual isValid().
  void checkPacketValid() const;
  bool hasCommandCode() const { return hasCommandCode_; }
  // The payload bytes of a packet that has some, as lower-case hex
  // separated by blanks.
  classlib::String payloadText() const;

 private:
  void clear();
  static void checkHeader(int type, int sequenceNumber, int address1, int address2);
  // Header bytes and count N; the length follows from N.
  void setHeader(int type, int sequenceNumber, int address1, int address2, int count);
  static classlib::String hexText(const uint8_t* bytes, int count);

  // Zero-filled at construction, so nothing stale is ever sent.
  uint8_t raw_[kMaxLength] = {};
  int length_ = 0;
  bool hasCommandCode_ = false;
  bool hasPayload_ = false;
  bool valid_ = false;
};
