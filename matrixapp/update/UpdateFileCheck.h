// Checks a station update file before it is sent: the name, the CRC-16
// after the image and the firmware signature inside it.
//
// File layout (n bytes): the image in bytes 0..n-3, its signature record
// (KivFirmwareSignature) at offset 512, and the Crc16 of the image in the
// last two bytes, low byte first.
//
// check() returns the result code of the step that failed
// (SoftwareUpdatePurpose: INVALID_PATHNAME for a missing or non-regular
// file, FAILED_TO_OPEN_FILE when it cannot be opened, INVALID_UPDATE_FILE
// for a bad CRC or signature or a sector whose message does not fit in
// one link frame (too many bytes that travel escaped), UNKNOWN_ERROR for a failure outside a step),
// or SUCCESS. Files go through the class library (platform::Env). One
// object per check; used by one thread.
#pragma once

#include <cstdint>

#include "lib/io/File.h"
#include "lib/lang/Object.h"
#include "lib/lang/String.h"

class UpdateFileCheck : public classlib::Object {
 public:
  static constexpr int kSignatureOffset = 512;

  [[nodiscard]] int32_t check(const classlib::String& fileName);

 private:
  // Each step sets the stage of its result, throws a class-library
  // exception on failure and leaves the stage 0 when it passes.
  void checkUpdateFileName(const classlib::String& fileName);
  void checkValidChecksum(const classlib::File& file);
  void checkSignature(const classlib::File& file);
  void checkSectorsFitAFrame(const classlib::File& file);

  int32_t stage_ = 0;
};
