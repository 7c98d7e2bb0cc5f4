// An append-only text log shared between processes: each line goes to the
// file in one write(2) with O_APPEND, so lines of several writers never mix.
// A file that grows past its limit is moved to "<file>.1" first. The file
// stays open between lines; it is opened again when the name no longer
// leads to it (another writer moved it away).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>

namespace platform {

class LogFile {
 public:
  static constexpr size_t kDefaultLimit = size_t{4} * 1024 * 1024;

  explicit LogFile(std::string file, size_t limit = kDefaultLimit);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends `line` (a line end is added) after a wall-clock time stamp.
  void append(const std::string& line);
  // Appends `line` as it is.
  void appendRaw(const std::string& line);

  const std::string& file() const { return file_; }

  // "2026-12-17 11:04:23.123": wall-clock time of now, for log lines.
  static std::string timestamp();

 private:
  // Opens the file again unless the kept descriptor is the file the name
  // leads to now; moves a file past its limit away first. lock_ held.
  void openCurrentLocked();
  void closeLocked();

  std::string file_;
  size_t limit_;
  std::mutex lock_;  // guards the three below
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace platform
