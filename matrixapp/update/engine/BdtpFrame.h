// The frame the update engine's streams write and read: the link layer's
// BDTP frame (matrixapp/link/BDTPTransport.h), byte for byte. Here the sum
// is kept from 0x37 (leader plus trailer modulo 256) with each escape pair
// counted as 0x34 plus its second byte, so that a good frame sums to 0.
#pragma once

#include <cstdint>

#include "matrixapp/link/BDTPTransport.h"
#include "matrixapp/update/engine/BdtpPacket.h"

struct BdtpFrame {
  static constexpr uint8_t kLeader = BDTPTransport::kLeader;
  static constexpr uint8_t kTrailer = BDTPTransport::kTrailer;
  static constexpr uint8_t kEscape = BDTPTransport::kEscape;
  static constexpr uint8_t kSumStart = 0x37;
  // Taken off the sum for an escape pair: 0x9A - 0x66 = 0x34.
  static constexpr uint8_t kEscapeCorrection = 0x66;
  // An escaped checksum travels as checksum - 0x34 (0x66..0x69).
  static constexpr uint8_t kChecksumShift = 0x34;
  // The largest content: one packet.
  static constexpr int kMaxContentLength = BdtpPacket::kMaxLength;
  // The largest frame read whole: content, leader, checksum and trailer.
  static constexpr int kMaxUnescapedFrameLength = kMaxContentLength + 3;

  // Content bytes (and checksums) that travel behind an escape byte.
  static bool needsEscape(uint8_t b) { return b >= 0x9A && b <= 0x9D; }
};
