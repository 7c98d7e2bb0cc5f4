/*
 * Loads one fixed-size record from a stream into bytes_ and then tests three of its fields in
 * place. The record has to be complete before a check looks at it, and the first failing check
 * throws, so the ones after it do not run. bytes_ keeps what was read even when a check fails.
 */
#include "matrixapp/update/KivFirmwareSignature.h"

#include <cctype>
#include <cstring>
#include <ios>
#include <string>

#include "lib/lang/Exception.h"
#include "matrixapp/base/Debug.h"

const char* const KivFirmwareSignature::kLogo = "CORVANE";
const char* const KivFirmwareSignature::kDeviceTypePrefix = "QVT";

namespace kiv_firmware_signature {

constexpr int kMagicOffset = 0;
constexpr int kLogoOffset = 12;
constexpr int kDeviceTypeOffset = 20;
constexpr int kTextSize = 8;

bool isGraphic(uint8_t byte) { return std::isgraph(byte) != 0; }

// Moves both ends inward past non-graphic bytes: "CORVANE" plus a zero byte gives begin 0 and end
// 7. Without a graphic byte the ends meet and the text is empty.
std::string trimmedText(const uint8_t* bytes, int count) {
  int begin = 0;
  int end = count;
  while (begin < end && !isGraphic(bytes[begin])) ++begin;
  while (end > begin && !isGraphic(bytes[end - 1])) --end;
  return std::string(reinterpret_cast<const char*>(bytes) + begin, end - begin);
}

}  // namespace kiv_firmware_signature

void KivFirmwareSignature::readFrom(classlib::InputStream& stream) {
  readRecord(stream);
  checkMagic();
  checkLogo();
  checkDeviceType();
}

void KivFirmwareSignature::readRecord(classlib::InputStream& stream) {
  int filled = 0;
  // read() may deliver less than asked, so the rest is requested until 60 bytes are in; 0 or less
  // means the record is cut short.
  while (filled < kSize) {
    const int count = stream.read(bytes_.data() + filled, kSize - filled);
    if (count <= 0) throw new classlib::IoException("KivFirmwareSignature::readFrom: out of data");
    filled += count;
  }
}

void KivFirmwareSignature::checkMagic() const {
  const uint8_t* magicBytes = bytes_.data() + kiv_firmware_signature::kMagicOffset;
  // Bytes 78 56 34 12 give 0x12345678. The top byte is widened first because shifting it by 24 as
  // a signed int could overflow.
  const uint32_t magic = magicBytes[0] | (magicBytes[1] << 8) | (magicBytes[2] << 16) |
                         (static_cast<uint32_t>(magicBytes[3]) << 24);
  if (magic == kMagic || magic == kAlternateMagic) return;
  Diag() << "Magic Invalid is " << std::hex << magic;
  throw new classlib::IoException("KivFirmwareSignature::readFrom: invalid magic number");
}

void KivFirmwareSignature::checkLogo() const {
  if (kiv_firmware_signature::trimmedText(bytes_.data() + kiv_firmware_signature::kLogoOffset,
                                          kiv_firmware_signature::kTextSize) != kLogo)
    throw new classlib::IoException("KivFirmwareSignature::readFrom: invalid logo");
}

void KivFirmwareSignature::checkDeviceType() const {
  // Three bytes decide; the other five of the field may hold anything.
  const size_t prefixSize = std::strlen(kDeviceTypePrefix);
  if (std::memcmp(bytes_.data() + kiv_firmware_signature::kDeviceTypeOffset, kDeviceTypePrefix,
                  prefixSize) != 0)
    throw new classlib::IoException("KivFirmwareSignature::readFrom: invalid device type");
}
