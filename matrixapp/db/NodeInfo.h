// One node of the cluster (the management software or a switch) as a
// value. Its 20-byte big-endian form is the element of the cluster-list
// packets and part of the node record:
//   0 uid (8)   8 IPv4 address   12 port (written as a 32-bit value with
//   bytes 12, 13 zero; read from bytes 14, 15)   16 firmware revision
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "matrixapp/base/Uid.h"

class NodeInfo {
 public:
  static constexpr size_t kSize = 20;

  NodeInfo() = default;
  NodeInfo(const Uid& uid, uint32_t address, uint16_t port, uint32_t revision)
      : uid(uid), address(address), port(port), revision(revision) {}
  // From the 20-byte form; the uid as received uid bytes are read.
  explicit NodeInfo(const uint8_t* bytes);
  void toBytes(uint8_t* bytes) const;

  // Equal when all four fields are; ordered by uid alone.
  bool operator==(const NodeInfo& other) const;
  bool operator!=(const NodeInfo& other) const { return !(*this == other); }
  bool operator<(const NodeInfo& other) const { return uid < other.uid; }

  Uid uid;
  uint32_t address = 0;  // first dotted part in the most significant byte
  uint16_t port = 0;
  uint32_t revision = 0;  // four parts, the first in the most significant byte
};

// "Uid [..] IpAddress[10.99.0.1] Port [9734] Firmware Rev[1.0.0.0]"
std::ostream& operator<<(std::ostream& os, const NodeInfo& info);
