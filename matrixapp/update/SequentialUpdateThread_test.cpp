// A sequential list update: devices updated one after another on the
// thread, the rest cancelled once asked, and the update finished at the
// end.
#include "matrixapp/update/SequentialUpdateThread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/update/UpdateHandlerBase.h"
#include "platform/TestUnit.h"

namespace sequential_update_thread_test {
namespace {

// The three differ only in the sixth byte, which note() prints as 1, 2 or 3.
const Uid kFirst(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x40, 0x10);
const Uid kSecond(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x02, 0x40, 0x10);
const Uid kThird(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);

// Records the calls; the first update waits until released.
class ListHandler : public UpdateHandlerBase {
 public:
  // The list's thread calls the overrides below and uses mutex_ and changed_, so it has to end
  // before these members are destroyed. Releasing comes first, since join() would otherwise wait
  // for an update that is still parked.
  ~ListHandler() override {
    release();
    sequentialUpdateThread().join();
  }
  bool initMonitoring(const Uid& device) override { return note("init", device), true; }
  void setCurrentDevice(const Uid& device) override { note("current", device); }
  bool update(const Uid& target, const Uid&, PortNumber, bool ownThread) override {
    // A call that asked for a thread of its own would show up as "update-own" in the compared
    // string.
    note(ownThread ? "update-own" : "update", target);
    std::unique_lock<std::mutex> hold(mutex_);
    updating_ = true;
    changed_.notify_all();
    // released_ is never set back, so an update that starts after release() passes straight
    // through.
    changed_.wait(hold, [this] { return released_; });
    return true;
  }
  void cancel(const Uid& device) override { note("cancel", device); }

  void waitUntilUpdating() {
    std::unique_lock<std::mutex> hold(mutex_);
    // The limit keeps a list that never starts from hanging the test here; the expectations
    // further down then fail instead.
    changed_.wait_for(hold, std::chrono::seconds(10), [this] { return updating_; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::string calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

 private:
  void note(const char* what, const Uid& device) {
    std::lock_guard<std::mutex> hold(mutex_);
    uint8_t bytes[8];
    device.toBytes(bytes);
    calls_ += std::string(what) + " " + std::to_string(bytes[5]) + "; ";
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool updating_ = false;
  bool released_ = false;
  std::string calls_;
};

UpdateMode currentMode() {
  std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
  return UpdateHandlerBase::mode();
}

TEST(SequentialUpdateThreadTest, ACancelledListUpdatesTheCurrentDeviceAndCancelsTheRest) {
  platform::TestUnit unit;
  InstalledObject<UnitIdentity> identity;
  // Gives the end of the list a file to delete; the stat() at the end looks for it.
  std::ofstream(unit.file("home/adminupgrade_user/kivapp")) << "image";
  ListHandler handler;
  {
    std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
    UpdateHandlerBase::setMode(UpdateMode::SEQUENTIAL);
  }
  handler.listener().reset();
  const SoftwareUpdateMultipleNetZor request(Uid(DeviceFamily::MANAGEMENT),
                                             SoftwareUpdatePurpose::START_UPGRADE, false,
                                             {kFirst, kSecond, kThird});
  SequentialUpdateThread& list = handler.sequentialUpdateThread();
  list.handle(request);
  handler.waitUntilUpdating();
  // The first update is still parked, so running_ is true. A second start would add more "init"
  // entries to the calls.
  list.handle(request);  // only "already alive"
  {
    // Asked for while device 1 is inside update(): run() reads the flag next before device 2, so
    // device 1 finishes and 2 and 3 are cancelled.
    std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
    list.setCancelled();
  }
  handler.release();
  // Only after release(), as the thread cannot end while its first update waits.
  list.join();
  EXPECT_EQ(handler.calls(), "init 1; init 2; init 3; current 1; update 1; cancel 2; cancel 3; ");
  EXPECT_EQ(currentMode(), UpdateMode::NONE);
  EXPECT_TRUE(handler.listener().isComplete());
  struct stat info {};
  EXPECT_NE(::stat(unit.file("home/adminupgrade_user/kivapp").c_str(), &info), 0)
      << "a list's files are deleted when it ends";
}

}  // namespace
}  // namespace sequential_update_thread_test
