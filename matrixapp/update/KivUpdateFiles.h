// Kiv in the name: a user station.
// The station update files in the upload folder and which of them go
// together:
//
//   file       bit  sent
//   kivboot    2    first
//   kivapp     1    second
//   KIV.IMG    4    third
//
// Valid sets are the boot loader with the application (3) or the image
// alone (4); every other combination is refused. A file counts as present
// when the upload folder opens it (a regular file, not a link).
//
// Stateless apart from the folder; safe from any thread. The answers are
// as of the call: the folder may change in between.
#pragma once

#include <cstdint>
#include <string>

#include "matrixapp/update/UploadFolder.h"

class KivUpdateFiles {
 public:
  static constexpr uint32_t kApplication = 1;
  static constexpr uint32_t kBootLoader = 2;
  static constexpr uint32_t kImage = 4;
  static constexpr int kBlockSize = 128;

  explicit KivUpdateFiles(UploadFolder folder = UploadFolder()) : folder_(std::move(folder)) {}

  // The OR of the bits of the station files present.
  uint32_t getAvailableFiles() const;
  static bool isValidFileSet(uint32_t fileSet);
  // Takes the next file to send out of `filesLeft` (boot loader, then
  // application, then image) and returns its bit, or 0 when none is left.
  static uint32_t nextFile(uint32_t& filesLeft);
  // The unit path of the file with `bit`; empty for any other value.
  std::string getFilePath(uint32_t bit) const;
  // The file's size in 128-byte blocks, rounded up; 0 when it is absent.
  int getFileBlockCount(uint32_t bit) const;
  // The blocks of all three files; absent ones count 0.
  int getTotalBlockCount() const;
  // The data-link device of user-station port `port` (1-based):
  // "/dev/dlout0" for port 1.
  static std::string deviceName(int port);

 private:
  static const char* fileName(uint32_t bit);

  UploadFolder folder_;
};
