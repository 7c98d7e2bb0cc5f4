/*
 * Keeps one builder per command byte and refuses registrations that would replace a builder or
 * claim a reserved command.
 */
#include "matrixapp/packets/CommandRegistry.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PacketFormat.h"
#include "matrixapp/packets/Packet.h"

// A linear search; the wide parameter is compared whole, so a value above 0xFF matches nothing.
bool CommandRegistry::isNotImplemented(uint32_t c) {
  static const uint8_t kCommands[] = {// classes that are not built on receipt
                                      0x10, 0x11, 0x14, 0x15, 0x18, 0x1C, 0x1D, 0x1E, 0x20, 0x21,
                                      0x22, 0x23, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x42, 0x83,
                                      // commands without a class
                                      0x01, 0x02, 0x0A, 0x0B, 0x0C, 0x12, 0x13, 0x16, 0x17, 0x30,
                                      0x31, 0x32, 0x33, 0x38, 0x39, 0x3A, 0x40, 0x41, 0x47, 0x4A,
                                      0x4B, 0x59, 0x72, 0x73, 0x74, 0x85, 0x86, 0xC4};
  for (uint8_t n : kCommands) {
    if (n == c) return true;
  }
  return false;
}

bool CommandRegistry::add(uint8_t command, Builder builder) {
  // The first registration wins: a second one for the same command leaves the existing builder in
  // place.
  if (builder && !has(command) && !isNotImplemented(command)) {
    builders_[command] = builder;
    return true;
  }
  DIAG_IF(CRITICAL_ERRORS) << "CommandRegistry::add() - command 0x" << std::hex << std::uppercase
                           << unsigned{command} << " refused";
  return false;
}

std::unique_ptr<Packet> CommandRegistry::build(const uint8_t* bytes, size_t size) const {
  // A byte can index all 256 entries, so no range check is needed, but the caller must guarantee
  // that byte 3 is readable.
  Builder builder = builders_[bytes[kCommandByte]];
  return builder ? builder(bytes, size) : nullptr;
}
