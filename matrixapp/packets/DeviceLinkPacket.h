// Base of the packets of the device links without Uids (address bytes
// 70 70): the header, then the class's body bytes, either fixed one-byte
// fields or a leading byte (a count or a duration) and a stream of bytes.
// The device-link requests and the keyboard, mouse, PS/2, server-power and
// tone packets are of this kind.
//
// A packet fits the short header: at most kMaxSize bytes in all.
#pragma once

#include <cstdint>
#include <vector>

#include "matrixapp/packets/Packet.h"

class DeviceLinkPacket : public Packet {
 public:
  static constexpr size_t kMaxSize = 255;

  // Whether a device-link request that came in on `port` is answered there:
  // on the links and over TCP; never as a LAN broadcast or into a pipe.
  static bool answersOn(PortNumber port);

  size_t getSize() const override { return kHeaderSize + body_.size(); }
  void byteize(uint8_t* out) const override;
  // The class's prefix, the header (mask bit 1), printInfo (mask bit 8) and
  // the line end.
  void print(std::ostream& out, uint32_t mask) const override;

 protected:
  // From field values: `body` follows the header.
  DeviceLinkPacket(uint8_t command, std::vector<uint8_t> body);
  // From `size` (at least 4) received bytes: the header, then `bodySize`
  // bytes from byte 4, of which those not received read as 0.
  DeviceLinkPacket(const uint8_t* bytes, size_t size, size_t bodySize);

  // The body of a received variable-length packet: its leading byte and
  // byte 2 - 2 stream bytes, no fewer than 0 and no more than were
  // received.
  static size_t receivedStreamBodySize(const uint8_t* bytes, size_t size);
  // `leading` and `stream` as the body of a variable-length packet; a body
  // that would make the packet longer than kMaxSize is refused (a line under
  // switch 1) and the body is a leading 0 alone.
  static std::vector<uint8_t> streamBody(uint8_t leading, const std::vector<uint8_t>& stream);

  uint8_t bodyByte(size_t index) const { return index < body_.size() ? body_[index] : 0; }
  const std::vector<uint8_t>& body() const { return body_; }
  // A field read as 0 or 1 (and written back so).
  void normaliseFlag(size_t index);

  virtual const char* prefix() const = 0;
  // " Info: " and the fields; " Info: None" for a class without fields.
  virtual void printInfo(std::ostream& out) const;

 private:
  std::vector<uint8_t> body_;
};
