/*
 * Turns a raw block list into the values of one unit. A cursor walks the input, and its error
 * flag, once set, stays set, so the block parsers can read on after a failure and leave the
 * verdict to read(). Each parser also adds its block's size to a running length, which on success
 * equals the bytes consumed and decides how much of the input is copied. On failure everything
 * parsed so far is cleared again.
 */
#include "matrixapp/db/SystemInformation.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/Capabilities.h"

namespace {

void fail(const char* message) { DIAG_IF(CRITICAL_ERRORS) << message; }

// Prints the high byte first, so 0x0301000C gives 3.1.0.12. Setting std::dec guards against a
// stream left in hex.
void printVersion(std::ostream& out, uint32_t v) {
  out << std::dec << (v >> 24) << '.' << ((v >> 16) & 0xFF) << '.' << ((v >> 8) & 0xFF) << '.'
      << (v & 0xFF);
}

}  // namespace

uint8_t SystemInformation::Cursor::readByte() {
  if (remaining < 1) {
    error = true;
    return 0;
  }
  --remaining;
  return *at++;
}

// Takes all four bytes or none: with three left it sets the error, returns 0 and does not move.
uint32_t SystemInformation::Cursor::readLong() {
  if (remaining < 4) {
    error = true;
    return 0;
  }
  uint32_t v = (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
  at += 4;
  remaining -= 4;
  return v;
}

void SystemInformation::Cursor::skip(int32_t count) {
  // The negative test matters: a block length of 0 makes parseBlock ask for a skip of -1, which
  // would otherwise move the cursor back.
  if (count < 0 || count > remaining) {
    error = true;
    return;
  }
  at += count;
  remaining -= count;
}

void SystemInformation::clear() { *this = SystemInformation(); }

int32_t SystemInformation::read(const uint8_t* bytes, int32_t available) {
  clear();
  if (available < 1 || bytes == nullptr) return -1;
  Cursor c{bytes, available, false};
  uint32_t length = 0;
  parseHardwareInformation(c, length);
  // The hardware block is number 1 and has just set blockCount_, so a count of 0 or 1 parses
  // nothing more.
  for (uint32_t block = 2; block <= blockCount_ && !c.error; ++block) parseBlock(c, length);
  if (c.error) {
    // Dumped before clear(), and in full, not only up to the block that failed.
    hexDump(CRITICAL_ERRORS, bytes, static_cast<size_t>(available));
    clear();
    return -1;
  }
  raw_.assign(bytes, bytes + length);
  return static_cast<int32_t>(length);
}

void SystemInformation::parseHardwareInformation(Cursor& c, uint32_t& length) {
  uint8_t blockLength = c.readByte();
  uint8_t type = c.readByte();
  // The smallest length is 9: the type byte and the eight body bytes read below. On an empty
  // cursor both reads give 0, which is refused here too.
  if (type != HARDWARE || blockLength < 9) {
    fail("SystemInformation::parseHardwareInformation - Exception");
    c.error = true;
    return;
  }
  // The extra 1 is the length byte, which a block does not count in its own length.
  length += blockLength + 1u;
  c.skip(2);
  userSide_ = c.readByte();
  serverSide_ = c.readByte();
  c.skip(2);
  board_ = c.readByte();
  blockCount_ = c.readByte();
  c.skip(blockLength - 9);
}

void SystemInformation::parseBlock(Cursor& c, uint32_t& length) {
  uint8_t blockLength = c.readByte();
  uint8_t type = c.readByte();
  // A repeated firmware, identity or capability block overwrites the earlier values, while
  // subsystem blocks accumulate. A second hardware block falls to the default and fails the list.
  switch (type) {
    case FIRMWARE:
      parseFirmware(c, blockLength, length);
      break;
    case SUBSYSTEM:
      parseSubsystem(c, blockLength, length);
      break;
    case IDENTITY:
      parseIdentity(c, blockLength, length);
      break;
    case SOFTWARE_CAPABILITIES:
      parseSoftwareCapabilities(c, blockLength, length);
      break;
    case 4:
    case 7:
    case 8:
    case 9:
    case EXTENSION_BOARD:
      // The type byte has been read already, hence the minus one. These blocks give no values but
      // stay in the raw copy.
      c.skip(blockLength - 1);
      length += blockLength + 1u;
      break;
    default:
      fail("SystemInformation::read - Un-identified SysInfo BLOCK_TYPE");
      c.error = true;
  }
}

void SystemInformation::parseFirmware(Cursor& c, uint8_t blockLength, uint32_t& length) {
  if (blockLength < 9) {
    fail("SystemInformation::parseFirmware - Exception");
    c.error = true;
    return;
  }
  length += blockLength + 1u;
  applicationVersion_ = c.readLong();
  bootVersion_ = c.readLong();
  // A longer block is accepted and its extra bytes are passed over; a length of 9 skips nothing.
  c.skip(blockLength - 9);
}

void SystemInformation::parseSubsystem(Cursor& c, uint8_t blockLength, uint32_t& length) {
  if (blockLength < 7) {
    fail("SystemInformation::parseSubsystem - Exception");
    c.error = true;
    return;
  }
  length += blockLength + 1u;
  c.skip(2);
  subsystemVersions_.push_back(c.readLong());
  c.skip(blockLength - 7);
}

void SystemInformation::parseIdentity(Cursor& c, uint8_t blockLength, uint32_t& length) {
  if (blockLength < 9) {
    fail("SystemInformation::parseIdentity - Exception");
    c.error = true;
    return;
  }
  // Uid reads straight from the cursor's pointer, without the checks in readByte(), so the eight
  // bytes must be known to be there first.
  if (c.remaining >= 8) {
    identity_ = Uid(c.at);
    c.skip(8);
  } else {
    c.error = true;
  }
  length += blockLength + 1u;
  c.skip(blockLength - 9);
}

void SystemInformation::parseSoftwareCapabilities(Cursor& c, uint8_t blockLength,
                                                  uint32_t& length) {
  // Needs the exact length, type byte plus four, so there is no tail to skip and the block adds a
  // fixed 6 bytes.
  if (blockLength != 5) {
    fail("SystemInformation::parseSoftwareCapabilities - Exception");
    c.error = true;
    return;
  }
  capabilities_ = c.readLong();
  length += 6;
}

std::ostream& operator<<(std::ostream& out, const SystemInformation& info) {
  // Board 1 prints as 'A' and board 2 as 'B', since 'A' is 65.
  out << std::dec << "\nuserSide[" << info.userSide() << "] serverSide[" << info.serverSide()
      << "] board[" << static_cast<char>(info.board() + 64) << "] \n";
  out << "app[";
  printVersion(out, info.applicationVersion());
  out << "] boot[";
  printVersion(out, info.bootVersion());
  out << "]";
  unsigned k = 1;
  for (uint32_t v : info.subsystemVersions()) {
    out << " subSystem" << k++ << "[";
    printVersion(out, v);
    out << "]  ";
  }
  printCapabilities(out, info.capabilities());
  return out << "\n";
}
