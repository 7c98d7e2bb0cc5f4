// A memory device kept in an image file of the simulated unit ("/dev/i2c1a"
// in dev/i2c1a, "/dev/fl" in dev/fl). Every transfer goes straight to the
// file with pread/pwrite at the descriptor's own position, so processes that
// share the unit see each other's bytes at once. A write replaces bytes
// whatever they held (erasing is writing 0xFF); the image never grows: a
// transfer is cut at its end, and a write starting at or past it fails with
// ENOSPC.
#pragma once

#include <string>

#include "platform/SimDevice.h"

namespace platform {

class ImageDevice : public SimDevice {
 public:
  // `image` is the file on this machine; `size` its fixed length.
  ImageDevice(std::string name, std::string image, off_t size, LogFile& log);

  std::shared_ptr<SimHandle> open(int flags) override;

  // Creates the image filled with 0xFF when it does not exist.
  static bool createBlank(const std::string& image, off_t size);

 private:
  friend class ImageHandle;
  ssize_t transferLogged(const char* what, off_t at, size_t count, ssize_t done);

  std::string image_;
  off_t size_;
};

}  // namespace platform
