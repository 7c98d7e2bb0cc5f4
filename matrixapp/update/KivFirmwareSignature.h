// Kiv in the name: a user station.
// The 60-byte signature record inside a station firmware image (at offset
// 512 of an update file):
//
//   offset  size  content
//   0       4     magic, little-endian: 0x12345678 or 0x12345679
//   12      8     logo: "CORVANE" once non-graphic bytes are trimmed from
//                 both ends
//   20      8     device type: begins with "QVT"
//   other         not examined
//
// readFrom throws classlib::IoException (heap object) naming the failed
// check; the stream's own failures pass through. A plain value, used by one
// thread at a time.
#pragma once

#include <array>
#include <cstdint>

#include "lib/io/InputStream.h"
#include "lib/lang/Object.h"

class KivFirmwareSignature : public classlib::Object {
 public:
  static constexpr int kSize = 60;
  static constexpr uint32_t kMagic = 0x12345678;
  static constexpr uint32_t kAlternateMagic = 0x12345679;
  static const char* const kLogo;
  static const char* const kDeviceTypePrefix;

  // Reads the record from the stream's current position and checks it.
  // Prints "Magic Invalid is <hex>" for a bad magic (always).
  void readFrom(classlib::InputStream& stream);

  const std::array<uint8_t, kSize>& bytes() const { return bytes_; }

 private:
  void readRecord(classlib::InputStream& stream);
  void checkMagic() const;
  void checkLogo() const;
  void checkDeviceType() const;

  std::array<uint8_t, kSize> bytes_{};
};
