// Faults the simulated unit injects into calls on its devices and files, so
// error paths are tested for real. A rule names an operation and a unit path
// ("/dev/fl"; "" matches every path), lets `after` matching calls through,
// then hits the next `times` matching calls (-1: every later call): a hit
// either fails with `error` or, with `shortLimit` >= 0, moves at most
// `shortLimit` bytes (read and write only).
//
// Fields in order: op, path, request, after, times, error, shortLimit.
//   fail the 3rd write:                {FaultOp::Write, "/dev/fl", 0, 2, 1, EIO}
//   power cut after 5 good writes:     {FaultOp::Write, "/dev/fl", 0, 5, -1, EIO}
//   every read returns at most 1 byte: {FaultOp::Read, "/dev/dlin3", 0, 0, -1, 0, 1}
//   the FPGA request fails once:       {FaultOp::Ioctl, "/dev/fpga", req::kFpgaIsLoaded, 0, 1,
//   EBUSY}
//   a file cannot be flushed:          {FaultOp::Sync, "/etc/passwd+", 0, 0, 1, EIO}
//   a file cannot be renamed:          {FaultOp::Rename, "/etc/passwd+", 0, 0, 1, EXDEV}
// (Sync names the file the descriptor was opened on, Rename the file
// renamed.)
//
// Thread-safe. Rules live in the process that adds them.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class FaultOp { Open, Ioctl, Read, Write, Sync, Rename };

struct FaultRule {
  FaultOp op = FaultOp::Write;
  std::string path;           // unit path; "" matches all
  unsigned long request = 0;  // Ioctl only: the request code; 0 matches all
  unsigned after = 0;         // matching calls let through first
  int times = 1;              // matching calls hit after those; -1: all
  int error = EIO;            // errno of a failed call
  ssize_t shortLimit = -1;    // >= 0: a hit is a short transfer instead
};

// What a call must do.
struct FaultVerdict {
  bool fail = false;  // return -1 with errno = error
  int error = 0;
  ssize_t limit = -1;  // >= 0: transfer at most this many bytes
};

class FaultInjector {
 public:
  void add(const FaultRule& rule);
  void clear();
  // Consults (and counts) the rules for one call; the first rule that hits
  // decides.
  FaultVerdict check(FaultOp op, const std::string& path, unsigned long request = 0);

  // Applies a verdict to a transfer of `count` bytes: returns false (errno
  // set) when the call must fail, otherwise narrows `count`.
  static bool apply(const FaultVerdict& verdict, size_t& count);

 private:
  std::mutex lock_;
  std::vector<FaultRule> rules_;
};

}  // namespace platform
