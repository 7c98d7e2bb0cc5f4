// Base of every application packet: the 4-byte header in its short form
// (address, address, length - 3, command) or long form (16-bit length - 3,
// 0xFF, command), the port it came from or goes to, and the replicate flag a
// receive action sets to pass the packet on to the cluster.
//
// Every packet class Xxx has a fields constructor and a constructor from
// received bytes; its receive-side subclass XxxZor implements process().
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "matrixapp/base/PacketFormat.h"
#include "matrixapp/base/PortNumbers.h"

class Transmitter;

enum PacketAction : uint8_t { SET = 0, GET = 1, RESPONSE = 2 };

// Byte `index` of a received packet of `size` bytes; 0 beyond its end, so a
// short packet reads as if zero-filled.
inline uint8_t receivedByte(const uint8_t* bytes, size_t size, size_t index) {
  return index < size ? bytes[index] : 0;
}

// " Time [s.us]" `what` command "] on Port 0x" port: the trace line of a
// packet received, sent or forwarded (switch 2).
void traceTransfer(const char* what, uint32_t command, PortNumber port);

class Packet {
 public:
  virtual ~Packet() = default;

  // The receive action; returns 1 or 0, which nobody uses.
  virtual int process() = 0;
  // Wire length in bytes.
  virtual size_t getSize() const = 0;
  // Writes the wire form into a buffer of getSize() bytes.
  virtual void byteize(uint8_t* out) const = 0;
  // The class's print: its prefix, then the parts `mask` selects
  // (PacketPrintMask), then the line end; nothing at all for mask 0.
  virtual void print(std::ostream& out, uint32_t mask) const = 0;

  void setAddressBytes(uint8_t value) { address0_ = address1_ = value; }
  // Short form: cmdSize = total - 3, truncated to 8 bits.
  void setLength(size_t total) { cmdSize_ = static_cast<uint8_t>(total - 3); }
  // Long form: bytes 0-1 = total - 3 (16 bits, big-endian; 0 below 3), byte 2 = 0xFF.
  void setExtendedLength(size_t total);
  // Takes bytes 0 to 3 of a received header and clears the replicate flag.
  void parseHeader(const uint8_t* bytes);
  void writeHeader(uint8_t* out) const;

  // The wire form as a fresh buffer.
  std::vector<uint8_t> toBytes() const;
  // Serialises the packet and hands it to the transmit router for `port`
  // (traced under switch 2). Neither changes nor keeps the packet, so one
  // object may be sent on several ports.
  void send(PortNumber port) const;
  // The same through `transmitter` instead of the installed one.
  void send(PortNumber port, Transmitter& transmitter) const;

  // "Header[0x60:0x60:18:0x45]"
  void printHeader(std::ostream& out) const;

  uint32_t type() const { return type_; }
  void setType(uint32_t type) { type_ = type; }
  uint8_t cmdSize() const { return cmdSize_; }
  PortNumber port() const { return port_; }
  void setPort(PortNumber port) { port_ = port; }
  bool replicate() const { return replicate_; }
  void setReplicate(bool on) { replicate_ = on; }

 protected:
  Packet() = default;
  Packet(uint8_t address, uint32_t type) : address0_(address), address1_(address), type_(type) {}

  // The start of every class print: false, with nothing written, for mask
  // 0; otherwise writes `prefix` and, for mask bit 1, the header.
  bool printPrefix(std::ostream& out, uint32_t mask, const char* prefix) const;

 private:
  uint8_t address0_ = 0;
  uint8_t address1_ = 0;
  uint8_t cmdSize_ = 0;
  uint32_t type_ = 0;
  PortNumber port_ = 0;
  bool replicate_ = false;
};

// The common step of every sender-facade operation: prints `packet` through
// the packet printer under switch 3, then sends it on `port`.
void printAndSend(const Packet& packet, PortNumber port);
void printAndSend(const Packet& packet, PortNumber port, Transmitter& transmitter);
