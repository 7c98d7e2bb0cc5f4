// An append-only text log shared between processes: each line goes to the
// file in one write(2) with O_APPEND, so lines of several writers never mix.
// A file that grows past its limit is moved to "<file>.1" first.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace platform {

class LogFile {
 public:
  static constexpr size_t kDefaultLimit = 4 * 1024 * 1024;

  explicit LogFile(std::string file, size_t limit = kDefaultLimit);

  // Appends `line` (a line end is added) after a wall-clock time stamp.
  void append(const std::string& line);
  // Appends `line` as it is.
  void appendRaw(const std::string& line);

  const std::string& file() const { return file_; }

  // "2026-12-17 11:04:23.123": wall-clock time of now, for log lines.
  static std::string timestamp();

 private:
  std::string file_;
  size_t limit_;
  std::mutex lock_;
};

}  // namespace platform
