/*
 * Decides which command codes go with which packet type, by binary search in three sorted tables
 * and one comparison for polls. isAllowed() picks the set from the type, while
 * isKnownCommandCode() accepts a code found in any set. The tables must stay ascending when codes
 * are added, or the search can miss entries that are there.
 */
#include "matrixapp/update/engine/BdtpCommandCodes.h"

#include "matrixapp/update/engine/BdtpPacket.h"

namespace {

// The application packet commands that may travel on an update link.
constexpr int32_t kApplicationCodes[] = {
    0x01, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x10, 0x11,
    0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1C, 0x1D, 0x1E, 0x24, 0x25, 0x26,
    0x2D, 0x2E, 0x30, 0x31, 0x32, 0x33, 0x38, 0x39, 0x3A, 0x40, 0x41, 0x42, 0x43, 0x45, 0x46,
    0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x5A, 0x5B, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A,
    0x6B, 0x6C, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86,
    0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};

// Ok, Retry, Idle, Flushed, Busy, Invalid, Payload.
constexpr int32_t kAcknowledgeCodes[] = {1, 2, 4, 5, 8, 16, 20};

// 4 asks for the unit id, 5 carries one.
constexpr int32_t kOutOfBandCodes[] = {1, 4, 5, 8, 9};

// Taking the array by reference lets N be deduced, so the size passed on follows the table when it
// grows.
template <int N>
bool inTable(const int32_t (&table)[N], int code) {
  return BdtpCommandCodes::indexOf(table, N, code) >= 0;
}

}  // namespace

int BdtpCommandCodes::indexOf(const int32_t* table, int size, int code) {
  int low = 0;
  int high = size - 1;
  // low and high both belong to the range still searched. Looking for 3 in the acknowledge codes
  // compares 5, 2 and 4, then low passes high and the result is -1; a size of 0 gives -1 at once.
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    if (table[middle] == code) return middle;
    if (table[middle] < code) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

bool BdtpCommandCodes::isApplicationCode(int code) { return inTable(kApplicationCodes, code); }

bool BdtpCommandCodes::isAcknowledgeCode(int code) { return inTable(kAcknowledgeCodes, code); }

bool BdtpCommandCodes::isOutOfBandCode(int code) { return inTable(kOutOfBandCodes, code); }

// The same number may suit one type and not another: 9 is allowed in application and out-of-band
// messages but not in an acknowledge.
bool BdtpCommandCodes::isAllowed(int code, int type) {
  switch (type) {
    case BdtpPacket::kApplicationMessage:
      return isApplicationCode(code);
    case BdtpPacket::kPoll:
      return code == kPollCommand;
    case BdtpPacket::kAcknowledge:
      return isAcknowledgeCode(code);
    case BdtpPacket::kOutOfBandMessage:
      return isOutOfBandCode(code);
    default:
      return false;
  }
}

bool isKnownCommandCode(int code) {
  return BdtpCommandCodes::isApplicationCode(code) || code == BdtpCommandCodes::kPollCommand ||
         BdtpCommandCodes::isAcknowledgeCode(code) || BdtpCommandCodes::isOutOfBandCode(code);
}
