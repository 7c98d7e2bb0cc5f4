// The command codes a link-layer packet may carry, by packet type
// (BdtpPacket.h). Each table is sorted ascending and searched by halving.
// Constant data only: safe from any thread.
#pragma once

#include <cstdint>

class BdtpCommandCodes {
 public:
  BdtpCommandCodes() = delete;

  // The one command of a poll; polls have no table.
  static constexpr int kPollCommand = 0x70;

  // Whether a packet of `type` (0x00, 0x40, 0x80 or 0xC0) may carry `code`;
  // false for any other type.
  static bool isAllowed(int code, int type);
  static bool isApplicationCode(int code);
  static bool isAcknowledgeCode(int code);
  static bool isOutOfBandCode(int code);

  // Index of `code` in `table` (`size` entries, ascending), -1 when absent.
  static int indexOf(const int32_t* table, int size, int code);
};

// Whether `code` stands in any of the four sets, whatever the type.
bool isKnownCommandCode(int code);
