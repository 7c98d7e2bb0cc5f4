/*
 * Checks which device opens shut each other out, by letting real threads block on the board locks.
 * A helper opens a device on a thread of its own and keeps it open until told to close, so the
 * test thread can see whether a second open gets through in the meantime. Each test installs its
 * own lock object on a simulated unit. Together they cover links of one board, links of different
 * boards, the crosspoint against a link of either board, and opens that fail.
 */
#include "matrixapp/link/DeviceComms.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

namespace {

using namespace std::chrono_literals;

// Opens a device on its own thread and, when released, closes it there:
// the board locks belong to the thread that opened.
class Holder {
 public:
  Holder(const std::function<int()>& open, const std::function<int(int)>& close)
      : thread_([this, open, close] {
          fd_ = open();
          // Set after fd_, so a caller that sees the open as done also reads the final descriptor.
          opened_ = true;
          while (!released_) std::this_thread::sleep_for(1ms);
          // A failed open holds no lock, so nothing is closed and closed_ keeps its start value.
          if (fd_ >= 0) closed_ = close(fd_);
        }) {}
  ~Holder() { release(); }
  // Whether the open got through within `wait`.
  bool openedWithin(std::chrono::milliseconds wait) {
    auto end = std::chrono::steady_clock::now() + wait;
    while (!opened_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return opened_;
  }
  int fd() const { return fd_; }
  // Closes on the holder's thread; the close's result.
  int release() {
    released_ = true;
    // Joinable only the first time, so the destructor's call after an explicit release() just
    // returns the stored result.
    if (thread_.joinable()) thread_.join();
    return closed_;
  }

 private:
  std::atomic<bool> opened_{false};
  std::atomic<bool> released_{false};
  std::atomic<int> fd_{-1};
  // -2 is neither result of a close (0 or -1), so it marks a holder that closed nothing.
  std::atomic<int> closed_{-2};
  // Declared last: the thread starts in the constructor and uses the atomics above, which must
  // exist by then.
  std::thread thread_;
};

TEST(DeviceComms, LinkDevicesOfOneBoardAreOpenOneAtATime) {
  platform::TestUnit unit;
  InstalledObject<DeviceComms> boards;
  Holder first([] { return DeviceComms::instance().dlOpen("/dev/dlin0", O_RDWR, 0); },
               [](int fd) { return DeviceComms::instance().dlClose(fd, 0); });
  ASSERT_TRUE(first.openedWithin(2000ms));
  ASSERT_GE(first.fd(), 0);
  Holder sameBoard([] { return DeviceComms::instance().dlOpen("/dev/dlin1", O_RDWR, 0); },
                   [](int fd) { return DeviceComms::instance().dlClose(fd, 0); });
  Holder otherBoard([] { return DeviceComms::instance().dlOpen("/dev/dlin8", O_RDWR, 1); },
                    [](int fd) { return DeviceComms::instance().dlClose(fd, 1); });
  EXPECT_TRUE(otherBoard.openedWithin(2000ms));
  EXPECT_FALSE(sameBoard.openedWithin(100ms));
  EXPECT_EQ(first.release(), 0);
  ASSERT_TRUE(sameBoard.openedWithin(2000ms));
  EXPECT_GE(sameBoard.fd(), 0);
  EXPECT_EQ(sameBoard.release(), 0);
  EXPECT_EQ(otherBoard.release(), 0);
}

TEST(DeviceComms, CrosspointWaitsForBothBoards) {
  platform::TestUnit unit;
  InstalledObject<DeviceComms> boards;
  Holder link([] { return DeviceComms::instance().dlOpen("/dev/dlin8", O_RDWR, 1); },
              [](int fd) { return DeviceComms::instance().dlClose(fd, 1); });
  ASSERT_TRUE(link.openedWithin(2000ms));
  Holder crosspoint([] { return DeviceComms::instance().msOpen("/dev/ms", O_RDWR); },
                    [](int fd) { return DeviceComms::instance().msClose(fd); });
  // The link holds only muxBoard2, which msOpen takes second, so the crosspoint may be waiting
  // here with muxBoard1 already held.
  EXPECT_FALSE(crosspoint.openedWithin(100ms));
  EXPECT_EQ(link.release(), 0);
  ASSERT_TRUE(crosspoint.openedWithin(2000ms));
  ASSERT_GE(crosspoint.fd(), 0);
  Holder poller([] { return DeviceComms::instance().dlOpen("/dev/dlin0", O_RDWR, 0); },
                [](int fd) { return DeviceComms::instance().dlClose(fd, 0); });
  EXPECT_FALSE(poller.openedWithin(100ms));
  EXPECT_EQ(crosspoint.release(), 0);
  ASSERT_TRUE(poller.openedWithin(2000ms));
  EXPECT_EQ(poller.release(), 0);
}

TEST(DeviceComms, FailedOpensReleaseTheirLocks) {
  platform::TestUnit unit;
  InstalledObject<DeviceComms> boards;
  DeviceComms& comms = DeviceComms::instance();
  EXPECT_EQ(comms.dlOpen("/dev/dlin99", O_RDWR, 0), -1);
  // Makes one open of the crosspoint fail; the open after it is expected to succeed.
  unit.faults().add({platform::FaultOp::Open, "/dev/ms", 0, 0, 1, EIO});
  EXPECT_EQ(comms.msOpen("/dev/ms", O_RDWR), -1);
  int fd = comms.msOpen("/dev/ms", O_RDWR);  // would block had a lock stayed
  ASSERT_GE(fd, 0);
  EXPECT_EQ(comms.msClose(fd), 0);
}

}  // namespace
