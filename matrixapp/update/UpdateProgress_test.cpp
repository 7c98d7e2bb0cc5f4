// Progress of an update: a monitor's percentages, the listener's mean over
// several monitors, and how completing it finishes the update.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "matrixapp/update/DefaultProgressMonitor.h"
#include "matrixapp/update/UpdateHandlerBase.h"
#include "platform/TestUnit.h"

namespace update_progress_test {
namespace {

// Remembers what it was told, in order.
class RecordingListener : public DefaultProgressListener {
 public:
  void setProgress(const ProgressMonitor* monitor, int32_t percentage) override {
    // Recorded before the base class sees it, so reports that a completed listener ignores are
    // still listed. Reports of several monitors share the one list.
    heard.push_back(percentage);
    DefaultProgressListener::setProgress(monitor, percentage);
  }
  std::vector<int32_t> heard;
};

// Supplies the least that makes the abstract base usable; it knows no devices, so the tests drive
// its listener and port mask directly.
class TestHandler : public UpdateHandlerBase {
 public:
  bool initMonitoring(const Uid&) override { return false; }
  void setCurrentDevice(const Uid&) override {}
  bool update(const Uid&, const Uid&, PortNumber, bool) override { return false; }
  void cancel(const Uid&) override {}
  void mark(std::initializer_list<int32_t> indexes) {
    std::lock_guard<std::mutex> hold(updateLock());
    // Starts from an empty mask, so one handler can serve all rows of a table.
    clearPorts();
    for (int32_t index : indexes) markPort(index);
  }
  int32_t marked() const { return markedPorts(); }
};

// Takes updateLock() itself, so it must not be called by a thread that already holds it.
UpdateMode currentMode() {
  std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
  return UpdateHandlerBase::mode();
}

void startIn(UpdateMode mode, DefaultProgressListener& listener) {
  {
    std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
    UpdateHandlerBase::setMode(mode);
  }
  // Clears what an earlier run left; a listener that is still complete would ignore the new
  // reports.
  listener.reset();
}

TEST(ProgressMonitorTest, PercentagesOfARangeAndEachChangeReportedOnce) {
  RecordingListener listener;
  DefaultProgressMonitor monitor;
  monitor.setProgressListener(&listener);
  // A maximum of 101 makes the rounding visible: 50 * 100 / 101 is 49.5 and gives 49, and 100
  // gives 99, so 100 % is not shown early.
  monitor.setMaximum(101);
  const struct {
    int32_t value;
    int32_t percentage;
  } cases[] = {{0, 0}, {1, 0}, {50, 49}, {100, 99}};
  for (const auto& c : cases) {
    monitor.setProgress(c.value);
    EXPECT_EQ(monitor.currentPercentage(), c.percentage) << c.value;
  }
  // Four values but three reports: value 1 is still 0 % and is not reported again.
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{0, 49, 99}));
  EXPECT_FALSE(monitor.isDone());
  monitor.setProgress(101);  // the maximum with done still false
  EXPECT_TRUE(monitor.isDone());
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{0, 49, 99, 100}));
}

TEST(ProgressMonitorTest, StartAfterAnUpdateReportsTheMinimumAgain) {
  RecordingListener listener;
  DefaultProgressMonitor monitor;
  monitor.setProgressListener(&listener);
  monitor.setMinimum(10);
  monitor.setMaximum(20);
  monitor.start();
  monitor.setProgress(15);
  monitor.done();
  // The monitor's done() completed the listener, so it is reset; the recorded list is the test's
  // own and has to be cleared separately.
  listener.reset();
  listener.heard.clear();
  monitor.start();
  monitor.start();
  // Each start() reports 0 % for the minimum of 10, even when the percentage has not changed since
  // the last one.
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{0, 0}));
  EXPECT_FALSE(monitor.isDone());
}

TEST(ProgressMonitorTest, LargeCountsDoNotOverflow) {
  DefaultProgressMonitor monitor;
  monitor.setMaximum(2000000000);
  // Multiplying by 100 gives 100000000000, far above the 32-bit limit of 2147483647, so the
  // percentage needs wider arithmetic.
  monitor.setProgress(1000000000);
  EXPECT_EQ(monitor.currentPercentage(), 50);
}

TEST(ProgressListenerTest, OverallIsTheMeanAndCompletesAbove99) {
  RecordingListener listener;
  DefaultProgressMonitor first, second;
  first.setProgressListener(&listener);
  second.setProgressListener(&listener);
  first.setMaximum(100);
  second.setMaximum(100);
  first.start();
  second.start();
  first.setProgress(50);
  second.done();
  // (50 + 100) / 2 is 75; one finished monitor does not complete the listener while the other
  // lags.
  EXPECT_EQ(listener.getProgress(), 75);
  EXPECT_EQ(listener.getProgress(&first), 50);
  EXPECT_FALSE(listener.isComplete());
  first.done();
  EXPECT_TRUE(listener.isComplete());
  EXPECT_EQ(listener.getProgress(), 100);
  DefaultProgressMonitor other;
  EXPECT_EQ(listener.getProgress(&other), 100);  // any key once complete
  listener.setProgress(&first, 10);              // ignored
  EXPECT_EQ(listener.getProgress(), 100);
}

// The monitors serve only as keys here; the percentages are given to the listener directly.
TEST(ProgressListenerTest, ThreeMonitorsUseIntegerDivision) {
  DefaultProgressListener listener;
  DefaultProgressMonitor a, b, c;
  listener.setProgress(&a, 10);
  listener.setProgress(&b, 20);
  listener.setProgress(&c, 0);
  EXPECT_EQ(listener.getProgress(), 10);
  // A new report replaces the monitor's old value and does not add a fourth: 10 + 20 + 41 is 71.
  listener.setProgress(&c, 41);
  EXPECT_EQ(listener.getProgress(), 23);  // 71 / 3
}

TEST(UpdateHandlerBaseTest, NextActivePort) {
  TestHandler handler;
  const struct {
    std::initializer_list<int32_t> marked;
    int32_t from;
    // The rows cover a hit above and at the start, none left, both ends of the mask, an empty
    // mask, and start values just outside 0 to 63.
    int32_t next;
  } cases[] = {{{3, 9}, 5, 9}, {{3, 9}, 0, 3}, {{3, 9}, 10, -1}, {{3, 9}, 64, -1},
               {{63}, 0, 63},  {{}, 0, -1},    {{0}, -1, -1}};
  for (const auto& c : cases) {
    handler.mark(c.marked);
    // Taken after mark(), which locks the same mutex; nextActivePort() expects its caller to hold
    // it.
    std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
    EXPECT_EQ(handler.nextActivePort(c.from), c.next) << c.from;
  }
  handler.mark({4, 4, 7});
  EXPECT_EQ(handler.marked(), 2);
}

class FinishingTest : public ::testing::Test {
 protected:
  std::string upload(const std::string& name) const {
    return unit_.file("home/adminupgrade_user/" + name);
  }
  bool uploaded(const std::string& name) const {
    struct stat info {};
    // Asks only whether the file exists, whatever its content.
    return ::stat(upload(name).c_str(), &info) == 0;
  }

  // Declared before the handler so that the unit's file tree outlives it.
  platform::TestUnit unit_;
  TestHandler handler_;
};

TEST_F(FinishingTest, CompletingAListUpdateDeletesItsFilesAndEndsTheMode) {
  // SINGLE comes last as the counterexample: the mode ends in the same way, but the file stays.
  for (UpdateMode mode : {UpdateMode::SEQUENTIAL, UpdateMode::PARALLEL, UpdateMode::SINGLE}) {
    std::ofstream(upload("cipapp")) << "image";
    startIn(mode, handler_.listener());
    DefaultProgressMonitor first, second;
    handler_.listener().setProgress(&first, 50);
    // The mean is now (50 + 100) / 2 = 75, so the mode must still stand. The next report lifts it
    // to 100, and setComplete() runs finishUpdate() within that same call.
    handler_.listener().setProgress(&second, 100);
    EXPECT_EQ(currentMode(), mode);
    handler_.listener().setProgress(&first, 100);
    EXPECT_EQ(currentMode(), UpdateMode::NONE);
    EXPECT_EQ(handler_.listener().getProgress(), 100);
    EXPECT_EQ(uploaded("cipapp"), mode == UpdateMode::SINGLE) << static_cast<int>(mode);
  }
}

TEST_F(FinishingTest, FinishingCompletesTheListenerWithoutAReport) {
  startIn(UpdateMode::SINGLE, handler_.listener());
  // No monitor has reported anything, so the listener can be complete only because finishUpdate()
  // marked it.
  handler_.finishUpdate();
  EXPECT_TRUE(handler_.listener().isComplete());
  EXPECT_EQ(currentMode(), UpdateMode::NONE);
  EXPECT_FALSE(UpdateHandlerBase::fileExists("/home/adminupgrade_user/none"));
}

}  // namespace
}  // namespace update_progress_test
