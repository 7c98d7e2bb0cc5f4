/*
 * Keeps one flag for each byte of a buffer and sets it where a password field lies. ofPackets()
 * steps from header to header, hidePacketSecrets() looks up each command in one table, and
 * hexText() reads the flags while printing. Flags are indexed from the start of the whole buffer,
 * so the bytes printed must start where the mask did. The argument and listing functions use no
 * mask; they search for the option names.
 */
#include "matrixapp/base/SecretMask.h"

#include <algorithm>

#include "matrixapp/base/PacketFormat.h"

namespace secret_mask {
namespace {

constexpr size_t kPasswordSize = 30;   // a password is a 30-byte wide name
constexpr size_t kUserEntrySize = 61;  // name, priority, password
// The 30-byte name and one priority byte come first.
constexpr size_t kPasswordInEntry = 31;

// The password fields of the packets that carry one: `entries` fields
// `stride` bytes apart from `offset` on (0 entries: as many as the packet
// holds).
struct SecretFields {
  uint8_t command;
  size_t offset;
  size_t stride;
  size_t entries;
};

// Offsets count from the packet's first byte, header included. A command without a row here has
// nothing hidden, so a new packet type that carries a password needs one.
const SecretFields kSecretFields[] = {
    {0x62, 50, 0, 1},                                  // DatabaseNewUser
    {0x63, 80, 0, 1},                                  // DatabaseUpdateUser
    {0x68, 22 + kPasswordInEntry, kUserEntrySize, 3},  // DatabaseUserList
    {0x69, 20 + kPasswordInEntry, kUserEntrySize, 0},  // DatabaseUserListNet
    {0x82, 50, 0, 1},                                  // SystemLoginQuery
    {0x93, 51, kPasswordSize, 2},                      // EventPassword: old, new
    {0xC7, 22 + 299, 0, 1},                            // ConfigureNet: search password
};

// A packet's length as its header gives it; at least a header's, so a
// broken header still moves on.
size_t announcedLength(const uint8_t* packet) {
  // Long form: 0x01 0xE9 0xFF gives 489 + 3 = 492 bytes. Short form: a third byte of 83 gives 86.
  const size_t length = packet[2] == kLongFormMarker ? ((size_t{packet[0]} << 8) | packet[1]) + 3
                                                     : size_t{packet[2]} + 3;
  // A length byte of 0 would give 3, less than a header; the minimum of 4 keeps the walk in
  // ofPackets() moving.
  return length < kHeaderSize ? kHeaderSize : length;
}

const char* const kPasswordOptions[] = {"--pass=", "--searchpass="};

}  // namespace
}  // namespace secret_mask

SecretMask SecretMask::ofPackets(const uint8_t* bytes, size_t count, size_t first) {
  SecretMask mask(count);
  // Stops when fewer than four bytes remain, since the length and command could not be read.
  for (size_t start = first; start + kHeaderSize <= count;) {
    const size_t length = secret_mask::announcedLength(bytes + start);
    mask.hidePacketSecrets(bytes + start, count - start, start);
    start += length;
  }
  return mask;
}

SecretMask SecretMask::everything(size_t count) {
  SecretMask mask(count);
  mask.hide(0, count);
  return mask;
}

void SecretMask::hidePacketSecrets(const uint8_t* packet, size_t available, size_t start) {
  // The header may announce more than was received, so the scan ends at whichever comes first.
  const size_t length = std::min(secret_mask::announcedLength(packet), available);
  for (const secret_mask::SecretFields& fields : secret_mask::kSecretFields) {
    if (fields.command != packet[kCommandByte]) continue;
    // For command 0x69 with 142 bytes, fields start at 51 and 112; the next, at 173, is past the
    // end.
    for (size_t i = 0, at = fields.offset; at < length; ++i, at += fields.stride) {
      if (fields.entries != 0 && i == fields.entries) break;
      // A field cut short is hidden as far as it goes: with 60 bytes and a field at 50, 10 bytes
      // are hidden.
      hide(start + at, std::min(secret_mask::kPasswordSize, length - at));
      if (fields.stride == 0) break;
    }
  }
}

void SecretMask::hide(size_t from, size_t count) {
  for (size_t i = from; i < from + count && i < hidden_.size(); ++i) hidden_[i] = true;
}

std::string SecretMask::hexText(const uint8_t* bytes, size_t count, const char* before,
                                const char* after) const {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += before;
    // Indexes beyond the mask count as not hidden, so a default mask prints every byte.
    if (hides(i)) {
      text += kHiddenByte;
    } else {
      text += kDigits[bytes[i] >> 4];
      text += kDigits[bytes[i] & 0xF];
    }
    text += after;
  }
  return text;
}

std::string SecretMask::maskedArgument(const std::string& argument) {
  for (const char* option : secret_mask::kPasswordOptions) {
    // Matches only at the start, so "--user=pass=x" comes back unchanged.
    if (argument.compare(0, std::char_traits<char>::length(option), option) == 0)
      return option + std::string(kHiddenText);
  }
  return argument;
}

std::string SecretMask::maskedListingLine(const std::string& line) {
  size_t cut = std::string::npos;
  for (const char* option : secret_mask::kPasswordOptions) {
    const size_t at = line.find(option);
    // Keeps the earliest option whatever the table order, so a second password later in the line
    // falls inside the part cut off.
    if (at != std::string::npos && (cut == std::string::npos || at < cut))
      cut = at + std::char_traits<char>::length(option);
  }
  return cut == std::string::npos ? line : line.substr(0, cut) + kHiddenText;
}
