// Test helper: the main application's ends of the console pipes of a unit
// folder, standing in for matrixapp's pipe server: it reads
// "dev/serialToMainApp" and keeps every byte the menu writes there, and
// holds "dev/serialFromMainApp" open for writing. Like matrixapp it opens
// both ends without blocking and opens the read end again after each
// writer has gone, so one peer serves menu after menu.
//
//   MainAppPipePeer peer(unit.folder());           // serves as soon as the FIFOs exist
//   ... the menu sends its notification ...
//   ASSERT_TRUE(peer.waitForBytes(31));
//   EXPECT_EQ(peer.received(), expected);
//
// By hand (kByHand) nothing is opened until openReadEnd() / openWriteEnd()
// are called, in either order. goAway() closes the read end for good, so
// the menu's next write fails. Every wait is bounded in real time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace menu_testsupport {

// A wait for the main application's pipe ends that a loaded machine keeps
// to: 10 s of real time on a unit clock 100 times faster (the default
// wait is then 0.3 s).
inline constexpr int kLoadProofMainAppWaitMs = 1000000;

// Gives the menu's wait for the main application `unitMs` of unit time: the
// setting "mainapp_wait_ms", alone in the unit's menu.conf. False on failure.
inline bool setMainAppWait(const std::string& unitFolder, int unitMs) {
  const std::string folder = unitFolder + "/etc/menu";
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  std::ofstream settings(folder + "/menu.conf", std::ios::trunc);
  settings << "mainapp_wait_ms=" << unitMs << "\n";
  return static_cast<bool>(settings.flush());
}

class MainAppPipePeer {
 public:
  enum Start { kServe, kByHand };
  static constexpr int kWaitMs = 10000;

  explicit MainAppPipePeer(const std::string& unitFolder, Start start = kServe)
      : toMainApp_(unitFolder + "/dev/serialToMainApp"),
        fromMainApp_(unitFolder + "/dev/serialFromMainApp"),
        readWanted_(start == kServe),
        writeWanted_(start == kServe),
        thread_([this] { serve(); }) {}

  ~MainAppPipePeer() {
    stop_ = true;
    thread_.join();
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0) ::close(writeFd_);
  }
  MainAppPipePeer(const MainAppPipePeer&) = delete;
  MainAppPipePeer& operator=(const MainAppPipePeer&) = delete;

  // Opens the end (the read end at once once the FIFO exists, the write end
  // once a reader is there); false when that does not happen in time.
  bool openReadEnd(int timeoutMs = kWaitMs) {
    readWanted_ = true;
    return waitUntil([this] { return readOpen(); }, timeoutMs);
  }
  bool openWriteEnd(int timeoutMs = kWaitMs) {
    writeWanted_ = true;
    return waitUntil([this] { return writeOpen(); }, timeoutMs);
  }
  bool readOpen() {
    std::lock_guard<std::mutex> hold(lock_);
    return readFd_ >= 0;
  }
  bool writeOpen() {
    std::lock_guard<std::mutex> hold(lock_);
    return writeFd_ >= 0;
  }

  // Writes `bytes` towards the menu; false when not all could be written.
  bool write(const std::string& bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    return writeFd_ >= 0 &&
           ::write(writeFd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Closes the read end and opens it no more.
  void goAway() {
    gone_ = true;
    waitUntil([this] { return !readOpen(); }, kWaitMs);
  }

  std::string received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }
  bool waitForBytes(size_t count, int timeoutMs = kWaitMs) {
    return waitUntil([&] { return received().size() >= count; }, timeoutMs);
  }

  template <typename Condition>
  static bool waitUntil(Condition condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  static constexpr int kPollMs = 2;

  void serve() {
    while (!stop_) {
      openWantedEnds();
      const int fd = readEnd();
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        continue;
      }
      pollfd watched{fd, POLLIN, 0};
      if (::poll(&watched, 1, kPollMs) > 0) readFrom(fd);
    }
  }

  void openWantedEnds() {
    std::lock_guard<std::mutex> hold(lock_);
    if (gone_ && readFd_ >= 0) {
      ::close(readFd_);
      readFd_ = -1;
    }
    if (readWanted_ && !gone_ && readFd_ < 0)
      readFd_ = ::open(toMainApp_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Fails (ENXIO) until the menu waits in its open for reading.
    if (writeWanted_ && writeFd_ < 0)
      writeFd_ = ::open(fromMainApp_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }

  int readEnd() {
    std::lock_guard<std::mutex> hold(lock_);
    return readFd_;
  }

  void readFrom(int fd) {
    char buffer[512];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    std::lock_guard<std::mutex> hold(lock_);
    if (count > 0) {
      received_.append(buffer, static_cast<size_t>(count));
    } else if (count == 0) {
      // The writer has gone: wait for the next one.
      ::close(readFd_);
      readFd_ = -1;
    }
  }

  const std::string toMainApp_;
  const std::string fromMainApp_;
  std::atomic<bool> readWanted_;
  std::atomic<bool> writeWanted_;
  std::atomic<bool> gone_{false};
  std::atomic<bool> stop_{false};
  std::mutex lock_;  // guards the descriptors and received_
  int readFd_ = -1;
  int writeFd_ = -1;
  std::string received_;
  std::thread thread_;  // last: started once the rest is built
};

}  // namespace menu_testsupport
