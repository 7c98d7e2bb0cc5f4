// Discovery of switches on the network (0x8B, 27 bytes): the purpose (20;
// 1 a query of the management application, 2 a switch's answer), an IPv4
// address (21-24, first dotted number first) and a port (25-26,
// big-endian).
#pragma once

#include <array>

#include "matrixapp/packets/UidPacket.h"

class SystemDiscovery : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x8B;
  static constexpr size_t kSize = 27;
  enum Purpose : uint32_t { RUR_QUERY = 1, ZOR_RESPONSE = 2 };
  using Address = std::array<uint8_t, 4>;

  SystemDiscovery(const Uid& destination, uint32_t purpose, const Address& address, uint16_t port);
  // From `size` (at least 4) received bytes.
  SystemDiscovery(const uint8_t* bytes, size_t size);

  uint32_t purpose() const { return purpose_; }
  // The address as a number, its first dotted number most significant.
  uint32_t address() const;
  uint16_t portNumber() const { return portNumber_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 20;
  static constexpr size_t kAddressOffset = 21;
  static constexpr size_t kPortOffset = 25;
  uint32_t purpose_ = 0;
  Address address_{};
  uint16_t portNumber_ = 0;
};

// A query is answered with the unit's own address: over TCP on the asking
// connection with the TCP port, from anywhere else as a UDP datagram to the
// address inside the query with the UDP port. Any other purpose does
// nothing (result 0).
class SystemDiscoveryZor : public SystemDiscovery {
 public:
  using SystemDiscovery::SystemDiscovery;
  int process() override;
};
