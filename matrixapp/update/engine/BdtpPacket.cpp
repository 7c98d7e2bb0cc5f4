/*
 * Keeps a packet as its wire bytes in one fixed array and reads or changes the fields in place, so
 * sending needs no encoding step. A constructor given fields checks them, writes the header, then
 * the command and payload; readFrom() fills the same array from a stream. Both set the valid flag
 * last, and the field getters refuse a packet without it. The length of a valid packet follows
 * from the count byte, so code that changes one must change the other.
 */
#include "matrixapp/update/engine/BdtpPacket.h"

#include <cstring>

#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"
#include "lib/lang/Math.h"
#include "matrixapp/update/engine/BdtpCommandCodes.h"

using classlib::IllegalArgumentException;
using classlib::IndexOutOfBoundsException;
using classlib::IoException;
using classlib::NullPointerException;
using classlib::RuntimeException;
using classlib::String;

namespace {

// The two masks split the header byte without overlap: 0x45 is type 0x40 with sequence number 5.
constexpr int kTypeMask = 0xC0;
constexpr int kSequenceMask = 0x3F;
constexpr int kCountOffset = 3;
constexpr int kCommandOffset = 4;
constexpr int kPayloadOffset = 5;

}  // namespace

BdtpPacket::BdtpPacket() = default;

// The members already hold their in-class defaults here, so a copy of an invalid packet comes out
// empty.
BdtpPacket::BdtpPacket(const BdtpPacket& other) : Object(other) { setValue(&other); }

BdtpPacket& BdtpPacket::operator=(const BdtpPacket& other) {
  if (this != &other) setValue(&other);
  return *this;
}

BdtpPacket::BdtpPacket(int type, int sequenceNumber, int address1, int address2) {
  checkHeader(type, sequenceNumber, address1, address2);
  setHeader(type, sequenceNumber, address1, address2, 0);
  valid_ = true;
}

BdtpPacket::BdtpPacket(int type, int sequenceNumber, int address1, int address2, int commandCode) {
  checkHeader(type, sequenceNumber, address1, address2);
  // Comes after checkHeader(), so isAllowed() is asked only about one of the four known types.
  checkCommandCode(commandCode, type);
  setHeader(type, sequenceNumber, address1, address2, 1);
  raw_[kCommandOffset] = static_cast<uint8_t>(commandCode);
  hasCommandCode_ = true;
  valid_ = true;
}

BdtpPacket::BdtpPacket(int type, int sequenceNumber, int address1, int address2, int commandCode,
                       const uint8_t* payload, int count) {
  checkHeader(type, sequenceNumber, address1, address2);
  checkCommandCode(commandCode, type);
  // Must come before the copy: the largest payload ends exactly at the end of raw_, 5 + 251 = 256.
  checkPayloadDataSize(count);
  if (payload == nullptr && count > 0) throw new NullPointerException("BdtpPacket<init>");
  setHeader(type, sequenceNumber, address1, address2, count + 1);
  raw_[kCommandOffset] = static_cast<uint8_t>(commandCode);
  std::memcpy(raw_ + kPayloadOffset, payload, static_cast<size_t>(count));
  // Set even for a count of 0: N is then 1, and getPayloadDataSize() returns 0 instead of
  // throwing.
  hasCommandCode_ = true;
  hasPayload_ = true;
  valid_ = true;
}

BdtpPacket::~BdtpPacket() = default;

void BdtpPacket::checkHeader(int type, int sequenceNumber, int address1, int address2) {
  checkType(type);
  checkSequenceNumber(sequenceNumber);
  checkAddress(address1);
  checkAddress(address2);
}

// Checks nothing itself, so the callers must have passed the fields through the checks: a sequence
// number above 63 would change the type bits.
void BdtpPacket::setHeader(int type, int sequenceNumber, int address1, int address2, int count) {
  raw_[0] = static_cast<uint8_t>(type | sequenceNumber);
  raw_[1] = static_cast<uint8_t>(address1);
  raw_[2] = static_cast<uint8_t>(address2);
  raw_[kCountOffset] = static_cast<uint8_t>(count);
  length_ = kHeaderLength + count;
}

// The bytes in raw_ stay; without the valid flag the getters no longer hand them out.
void BdtpPacket::clear() {
  length_ = 0;
  hasCommandCode_ = false;
  hasPayload_ = false;
  valid_ = false;
}

// Tests the flag of `other`, not its virtual isValid(), so a subclass's stricter rule does not
// block a copy. Only the used bytes are taken over; older ones may remain behind length_.
void BdtpPacket::setValue(const BdtpPacket* other) {
  if (other == nullptr) throw new NullPointerException("BdtpPacket::setValue");
  if (other == this) return;
  if (!other->valid_) return clear();
  std::memcpy(raw_, other->raw_, static_cast<size_t>(other->length_));
  length_ = other->length_;
  hasCommandCode_ = other->hasCommandCode_;
  hasPayload_ = other->hasPayload_;
  valid_ = true;
}

BdtpPacket* BdtpPacket::clone() const { return new BdtpPacket(*this); }

bool BdtpPacket::isValid() const { return valid_; }

void BdtpPacket::checkPacketValid() const {
  if (!valid_) throw new IllegalArgumentException("BdtpPacket::checkPacketValid");
}

int BdtpPacket::getType() const {
  checkPacketValid();
  return raw_[0] & kTypeMask;
}

int BdtpPacket::getSequenceNumber() const {
  checkPacketValid();
  return raw_[0] & kSequenceMask;
}

// The range check protects the type: 64 would set bit 6 and turn type 0x00 into 0x40.
void BdtpPacket::setSequenceNumber(int sequenceNumber) {
  checkSequenceNumber(sequenceNumber);
  raw_[0] = static_cast<uint8_t>((raw_[0] & kTypeMask) | sequenceNumber);
}

int BdtpPacket::getCommandCode() const {
  checkPacketValid();
  if (!hasCommandCode_) throw new RuntimeException("BdtpPacket::getCommandCode");
  return raw_[kCommandOffset];
}

int BdtpPacket::getPayloadDataSize() const {
  checkPacketValid();
  if (!hasPayload_) throw new RuntimeException("BdtpPacket::getPayloadDataSize");
  // The count includes the command byte: N = 9 means 8 payload bytes.
  return raw_[kCountOffset] - 1;
}

// Size 8 gives N = 9 and length 13. Size 0 falls back to N = 1 when there is a command byte,
// otherwise to N = 0.
void BdtpPacket::setPayloadDataSize(int size) {
  checkPayloadDataSize(size);
  hasPayload_ = size > 0;
  if (hasPayload_) {
    raw_[kCountOffset] = static_cast<uint8_t>(size + 1);
  } else {
    raw_[kCountOffset] = hasCommandCode_ ? 1 : 0;
  }
  length_ = kHeaderLength + raw_[kCountOffset];
}

// Fills room that already exists and leaves count and length alone, so a larger payload needs
// setPayloadDataSize() first. With N = 9, offset 6 leaves 9 - 1 - 6 = 2 bytes, so a count of 3
// throws; an offset past the payload's end throws even for a count of 0.
void BdtpPacket::setPayloadData(const uint8_t* source, int offset, int count) {
  if (!hasPayload_) throw new RuntimeException("BdtpPacket::setPayloadData");
  if (offset < 0 || count < 0) throw new IllegalArgumentException("BdtpPacket::setPayloadData");
  // Written so that offset + count cannot overflow.
  if (count > raw_[kCountOffset] - 1 - offset) {
    throw new IndexOutOfBoundsException("BdtpPacket::setPayloadData");
  }
  if (source == nullptr && count > 0) throw new NullPointerException("BdtpPacket::setPayloadData");
  std::memcpy(raw_ + kPayloadOffset + offset, source, static_cast<size_t>(count));
}

int BdtpPacket::getPayloadData(uint8_t* destination, int maximum) const {
  if (maximum < 0) throw new IllegalArgumentException("BdtpPacket::getPayloadData");
  // getPayloadDataSize() also tests validity and presence, so a packet without payload throws even
  // when maximum is 0.
  const int count = classlib::Math::min(maximum, getPayloadDataSize());
  if (destination == nullptr && count > 0) {
    throw new NullPointerException("BdtpPacket::getPayloadData");
  }
  std::memcpy(destination, raw_ + kPayloadOffset, static_cast<size_t>(count));
  return count;
}

int BdtpPacket::getPayloadByteAt(int index) const {
  // A negative index throws before the packet's state is looked at; for other indexes the
  // exceptions of getPayloadDataSize() come first.
  if (index < 0 || index >= getPayloadDataSize()) {
    throw new IndexOutOfBoundsException("BdtpPacket::getPayloadByteAt");
  }
  return raw_[kPayloadOffset + index];
}

void BdtpPacket::writeTo(classlib::OutputStream* out) const {
  // Asks the virtual isValid(), so a subclass can hold back a packet that is complete but breaks
  // its own rules.
  if (!isValid()) throw new RuntimeException("BdtpPacket::writeTo: packet invalid");
  if (out == nullptr) throw new NullPointerException("BdtpPacket::writeTo");
  // Must stay a single call: a frame writer would send each piece of a split write as a frame of
  // its own.
  out->write(raw_, length_);
  out->flush();
}

void BdtpPacket::readFrom(classlib::InputStream* in) {
  // Done before anything can throw, so a failed read leaves an invalid packet and not the previous
  // one.
  clear();
  if (in == nullptr) throw new NullPointerException("BdtpPacket::readFrom");
  if (in->read(raw_, kHeaderLength) != kHeaderLength) throw new IoException("BdtpPacket::readFrom");
  length_ = kHeaderLength;
  // The byte can announce 255, but raw_ has room for 252 behind the header. A larger N ends in
  // IllegalArgumentException, not IoException; N = 0 skips both branches and leaves a bare header.
  const int count = raw_[kCountOffset];
  if (count == 1) {
    const int command = in->read();
    if (command < 0) throw new IoException("BdtpPacket::readFrom");
    raw_[kCommandOffset] = static_cast<uint8_t>(command);
    hasCommandCode_ = true;
  } else if (count > 1) {
    // The count is checked before a byte is copied behind the header.
    checkPayloadDataSize(count - 1);
    if (in->read(raw_ + kCommandOffset, count) != count) {
      throw new IoException("BdtpPacket::readFrom");
    }
    hasCommandCode_ = true;
    hasPayload_ = true;
  }
  length_ = kHeaderLength + count;
  valid_ = true;
}

String BdtpPacket::hexText(const uint8_t* bytes, int count) {
  String text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text.append(' ');
    text.append(classlib::Integer::toHexString(bytes[i]));
  }
  return text;
}

// Throws as getPayloadDataSize() does when there is no payload, so callers test hasPayload()
// first.
String BdtpPacket::payloadText() const {
  return hexText(raw_ + kPayloadOffset, getPayloadDataSize());
}

String BdtpPacket::toString() const {
  // Goes by the flag alone, so a packet that only a subclass's isValid() rejects still shows its
  // bytes.
  return getClassName() + " [" + (valid_ ? hexText(raw_, length_) : String("packet invalid")) + "]";
}

// Compares whole values and does not mask: 0x45 is refused, which keeps the low six bits free for
// the sequence number.
void BdtpPacket::checkType(int type) {
  if (type != kApplicationMessage && type != kPoll && type != kAcknowledge &&
      type != kOutOfBandMessage) {
    throw new IllegalArgumentException("BdtpPacket::checkType");
  }
}

void BdtpPacket::checkSequenceNumber(int sequenceNumber) {
  if (sequenceNumber < 0 || sequenceNumber > kMaxSequenceNumber) {
    throw new IllegalArgumentException("BdtpPacket::checkSequenceNumber");
  }
}

void BdtpPacket::checkAddress(int address) {
  if (address < 0 || address > 0xFF) throw new IllegalArgumentException("BdtpPacket::checkAddress");
}

void BdtpPacket::checkCommandCode(int commandCode, int type) {
  if (!BdtpCommandCodes::isAllowed(commandCode, type)) {
    throw new IllegalArgumentException("BdtpPacket::checkCommandCode");
  }
}

// Takes the payload size without the command byte; readFrom() therefore passes N - 1, and N = 252
// is the largest accepted.
void BdtpPacket::checkPayloadDataSize(int size) {
  if (size < 0 || size > kMaxPayloadDataSize) {
    throw new IllegalArgumentException("BdtpPacket::checkPayloadDataSize");
  }
}
