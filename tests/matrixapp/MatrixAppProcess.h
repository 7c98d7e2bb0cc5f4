// End-to-end fixture: the real matrixapp program on a fresh simulated unit.
//
//   MatrixAppProcess app({{"fpga_loaded", "0"}});   // time_scale 0.02 unless set
//   app.writeEeprom(1978, {0x01, 0x1A, 0x0E, 0x00, 0x12, 0x34, 0x40, 0x10});
//   ASSERT_TRUE(app.start());
//   ASSERT_TRUE(app.waitUntilUp());                 // the power LED is on
//   EXPECT_NE(app.output().find("..."), std::string::npos);
//
// The unit lives in a private temporary folder that the destructor removes
// after stopping the process (SIGTERM, then SIGKILL). The program's stdout
// and stderr go to a file beside the unit folder. Every wait is bounded in
// real time. matrixapp uses the fixed ports TCP 9734 and UDP 9737: each test
// runs in a network namespace of its own or, failing that, alone (tests/).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Bytes = std::vector<uint8_t>;

// Where the unit keeps its settings in the EEPROM image.
namespace eeprom {
constexpr size_t kSnmpState = 1360;
constexpr size_t kDebugBlock = 1948;  // marker 0xEE, then one byte per switch 1..29
constexpr size_t kDebugBlockSize = 30;
constexpr uint8_t kDebugMarker = 0xEE;
constexpr size_t kUid = 1978;
constexpr size_t kName = 1986;  // 15 UTF-16 characters
constexpr size_t kNameSize = 30;
constexpr size_t kCrashCounter = 2016;
constexpr size_t kConfigId = 2018;
}  // namespace eeprom

class MatrixAppProcess {
 public:
  struct Setting {
    std::string key;
    std::string value;
  };

  static constexpr const char* kTimeScale = "0.02";
  static constexpr int kUpTimeoutMs = 10000;
  static constexpr int kStopGraceMs = 2000;
  static constexpr size_t kEepromSize = 2048;

  // A fresh unit folder whose unit.conf holds `settings` (time_scale
  // kTimeScale unless given). The EEPROM image starts blank (all 0xFF).
  explicit MatrixAppProcess(std::initializer_list<Setting> settings = {});
  ~MatrixAppProcess();
  MatrixAppProcess(const MatrixAppProcess&) = delete;
  MatrixAppProcess& operator=(const MatrixAppProcess&) = delete;

  // Runs on the unit folder of `other` instead of its own (a second
  // instance there); `other` keeps and removes that folder.
  void runOnUnitOf(const MatrixAppProcess& other) { unit_ = other.unit_; }

  // The unit's folder (MATRIX_ROOT) and a path in it.
  const std::string& folder() const { return unit_; }
  std::string file(const std::string& relative) const { return unit_ + "/" + relative; }
  // The whole file, "" when it cannot be read.
  std::string readFile(const std::string& relative) const;

  // Bytes of the EEPROM image, before or while the program runs (written
  // in place, as the console menu does on the unit).
  bool writeEeprom(size_t offset, const Bytes& bytes);
  Bytes readEeprom(size_t offset, size_t count) const;
  Bytes readFlash(size_t offset, size_t count) const;

  // The open-file limit the program starts with (soft and hard); the
  // test's own when not set.
  void limitDescriptors(rlim_t limit) { descriptorLimit_ = limit; }
  // The network namespace (a "/proc/<pid>/ns/net" path) the program runs
  // in; the test's own when not set. start() fails when it cannot be
  // entered.
  void enterNetworkNamespace(const std::string& path) { networkNamespace_ = path; }
  // Runs the program in a mount namespace of its own with a tmpfs of
  // `size` ("4m") over the unit folder, so it meets a small, empty disk;
  // the machine's mounts are untouched. When the namespace or the mount
  // cannot be made the program does not run and ends with status
  // kNoSmallDisk.
  void mountSmallDisk(const std::string& size) { smallDisk_ = size; }
  static constexpr int kNoSmallDisk = 124;
  // Starts matrixapp on the unit; false when it could not be started.
  bool start();
  pid_t pid() const { return pid_; }
  // Everything the program wrote to stdout and stderr so far.
  std::string output() const;

  // Polls `condition` until it holds or timeoutMs pass.
  static bool waitFor(const std::function<bool()>& condition, int timeoutMs);
  bool waitForOutput(const std::string& text, int timeoutMs = kUpTimeoutMs) const;
  bool waitForFileText(const std::string& relative, const std::string& text,
                       int timeoutMs = kUpTimeoutMs) const;
  // Start-up has finished: the power LED is committed on.
  bool waitUntilUp(int timeoutMs = kUpTimeoutMs) const;
  bool powerLedOn() const;
  // Whether the running program holds the unit's file `relative` open (a
  // FIFO end it opened, say), as its /proc/<pid>/fd shows.
  bool holdsOpen(const std::string& relative) const;

  bool signal(int signalNumber) const;
  // Waits up to timeoutMs for the program to end by itself; its wait status.
  std::optional<int> waitForExit(int timeoutMs);
  // Ends the program (SIGTERM, SIGKILL after kStopGraceMs) and reaps it.
  void stop();

 private:
  std::string base_;  // private temporary folder
  std::string unit_;  // base_/unit
  std::string outputFile_;
  pid_t pid_ = -1;
  std::optional<rlim_t> descriptorLimit_;
  std::string networkNamespace_;
  std::string smallDisk_;
};

}  // namespace e2e
