// Sends one firmware file to the unit at the far end of one data-link
// device and answers with a result code (SoftwareUpdatePurpose 0..8). The
// user-station updater's only way into the update engine.
#pragma once

#include <cstdint>
#include <string>

class ProgressMonitor;

class UpdateModule {
 public:
  virtual ~UpdateModule() = default;

  // `deviceName` a unit path ("/dev/dlout0".."/dev/dlout15"), `fileName`
  // the update file's unit path, `sourceUid` the switch's own 8-byte Uid
  // (null: INVALID_UID), `monitor` told each sector sent (may be null, not
  // owned). Runs on the calling thread.
  [[nodiscard]] virtual int32_t update(const std::string& deviceName, const std::string& fileName,
                                       const uint8_t* sourceUid, ProgressMonitor* monitor) = 0;
};
