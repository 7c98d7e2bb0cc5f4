// Cip in the name: a server pod.
// The firmware files a server pod update sends, as the management
// application uploads them into the upload folder: the boot loader, the
// application and the FPGA image, each with the loader codes that announce
// and carry it. A pod loader counts 128-byte sectors in 16 bits, so a file
// of more than 65536 sectors cannot be sent and is refused.
//
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "matrixapp/update/UploadFolder.h"

struct CipPodFile {
  const char* name;  // in the upload folder; "" for no file
  int32_t bit;       // in a file set; 0 for no file
  int32_t initScp;
  int32_t downloadScp;
  bool runAfter;  // the pod runs the file before the next one is sent
};

class CipPodFiles {
 public:
  static constexpr uint32_t kSectorSize = 128;
  static constexpr uint64_t kMaxSectors = 65536;
  static constexpr int32_t kApplication = 1;
  static constexpr int32_t kBootLoader = 2;
  static constexpr int32_t kFpga = 4;

  explicit CipPodFiles(UploadFolder folder) : folder_(std::move(folder)) {}

  // The table row of `bit`; the empty row for a bit outside the table.
  static const CipPodFile& getFileEntry(int32_t bit);
  // A set is valid when it holds the application.
  static bool isValidFileSet(int32_t set);
  // The bit of the file to send next from `left` (boot loader, application,
  // FPGA image), taken out of `left`; 0 when none is left.
  static int32_t nextFile(int32_t& left);
  // Sectors of `size` bytes, the last one short or whole.
  static uint64_t sectorsOf(uint64_t size) { return (size + kSectorSize - 1) / kSectorSize; }

  // The set of the pod files the folder holds; 0 (not valid) when one of
  // them is larger than a loader can take.
  int32_t getAvailableFiles() const;
  // Sectors of file `bit`; 0 (with a line) when it cannot
  // be examined.
  uint64_t getFileSectorCount(int32_t bit) const;
  // Sectors of all the pod files the folder holds.
  uint64_t getTotalSectorCount() const;
  // The open descriptor of file `bit` (close with platform::Env::close),
  // or -1 with errno set; EFBIG for a file larger than a loader can take.
  int openFile(int32_t bit) const;

  const UploadFolder& folder() const { return folder_; }

 private:
  // The size of the file open on `fd`; false when it cannot be examined.
  static bool sizeOf(int fd, uint64_t& size);

  UploadFolder folder_;
};
