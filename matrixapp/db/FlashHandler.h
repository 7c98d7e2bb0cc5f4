// Access to the table area of the flash device "/dev/fl": byte ranges are
// read, written and erased (filled with 0xFF) at absolute offsets, one
// access at a time. Each read or write opens the device, seeks, transfers
// and closes it again under the handler's lock, so accesses from several
// threads never interleave on the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/sync/MutexObject.h"

class FlashHandler {
 public:
  // The 2 MiB area that holds the persistent tables.
  static constexpr uint32_t AREA_START = 0x600000;
  static constexpr uint32_t AREA_END = 0x800000;
  // Erases are written in pieces of this size from one reused buffer.
  static constexpr uint32_t ERASE_PIECE = 0x40000;

  // The handler main() installed.
  static FlashHandler& instance();
  static FlashHandler* install(FlashHandler* object);
  // Opens nothing: each access opens the device.
  FlashHandler() = default;

  // True only when all `length` bytes were transferred; a short transfer,
  // a failed open, seek or lock is a failure.
  bool write(uint32_t offset, const uint8_t* buffer, size_t length);
  bool read(uint32_t offset, uint8_t* buffer, size_t length);

  // Fills [start, end) with 0xFF. Refuses (false, nothing written) a range
  // that leaves the table area. The pieces are written from the top of the
  // range down, so a power cut part-way leaves the range's start intact and
  // never an erased start in front of surviving old records.
  bool eraseFlash(uint32_t start, uint32_t end);

  FlashHandler(const FlashHandler&) = delete;
  FlashHandler& operator=(const FlashHandler&) = delete;

 private:
  bool transfer(uint32_t offset, uint8_t* readInto, const uint8_t* writeFrom, size_t length);
  bool openFlash(bool forWriting);
  bool closeFlash();
  bool lseekFlash(uint32_t offset);
  bool writeFlash(const uint8_t* buffer, size_t length);
  bool readFlash(uint8_t* buffer, size_t length);

  int fd_ = -1;
  MutexObject lock_;
};
