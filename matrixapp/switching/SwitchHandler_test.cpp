/*
 * Drives SwitchHandler against a simulated unit and checks the resulting crosspoint lines, the
 * returned status and DynamicDB's switch table. Each test builds its own unit and installs the
 * objects it needs before calling SwitchHandler::instance(). The later tests inject faults into
 * the driver's open or ioctl calls to pin down what still happens after a failure.
 */
#include "matrixapp/switching/SwitchHandler.h"

#include <gtest/gtest.h>

#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/testing/CrosspointLines.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

TEST(SwitchHandler, AddChangeAndRemoveReachTheCrosspoint) {
  platform::TestUnit unit;
  InstalledObject<DeviceComms> boards;
  InstalledObject<SwitchHandler> crosspoint;
  InstalledObject<DynamicDB> db{16, 64};
  SwitchHandler& sw = SwitchHandler::instance();
  ASSERT_TRUE(sw.addSwitch(1, 131, true));
  // The line reads user port, server port, settings: 7 follows an add with the pod, 1 is video
  // only.
  EXPECT_EQ(crosspointLine(unit, 1), "1 131 7");
  EXPECT_TRUE(sw.getSwitchStatus(1).hasPod);
  ASSERT_TRUE(sw.changePodStatus(1, false));
  EXPECT_EQ(crosspointLine(unit, 1), "1 131 1");
  SwitchStatus status = sw.getSwitchStatus(1);
  EXPECT_TRUE(status.ok);
  EXPECT_FALSE(status.hasPod);
  EXPECT_EQ(status.cipPort, 131);

  ASSERT_TRUE(sw.addSwitch(2, 131, false));
  ASSERT_TRUE(sw.swapPod(2, 1));
  EXPECT_EQ(crosspointLine(unit, 1), "1 131 7");
  EXPECT_EQ(crosspointLine(unit, 2), "2 131 1");

  ASSERT_TRUE(sw.swapSwitch(2, true, 140, true));
  EXPECT_EQ(crosspointLine(unit, 2), "2 140 7");

  // The handler's addSwitch leaves the table alone, so the entry is made by hand to give
  // removeSwitch something to forget.
  DynamicDB::instance().addSwitch(1, 131);
  ASSERT_TRUE(sw.removeSwitch(1));
  EXPECT_EQ(crosspointLine(unit, 1), "1 0 0");
  EXPECT_FALSE(DynamicDB::instance().isKivPortSwitched(1));
  sw.clearInput(1);  // index 1 is user port 2
  EXPECT_EQ(crosspointLine(unit, 2), "2 0 0");
  EXPECT_TRUE(sw.getSwitchStatus(2).hasPod);  // not connected counts as holding the pod
  EXPECT_EQ(sw.getSwitchStatus(2).cipPort, 0);
}

TEST(SwitchHandler, WithoutTheDriverEveryOperationFailsButTheTableIsKept) {
  platform::TestUnit unit;
  InstalledObject<DeviceComms> boards;
  InstalledObject<SwitchHandler> crosspoint;
  InstalledObject<DynamicDB> db{16, 64};
  platform::FaultRule noDriver;
  noDriver.op = platform::FaultOp::Open;
  noDriver.path = "/dev/ms";
  // The rule has to outlast one use, since four operations below each try to open the driver.
  noDriver.times = -1;
  noDriver.error = ENODEV;
  unit.faults().add(noDriver);
  SwitchHandler& sw = SwitchHandler::instance();
  DynamicDB::instance().addSwitch(3, 130);
  EXPECT_FALSE(sw.addSwitch(3, 130, true));
  EXPECT_FALSE(sw.getSwitchStatus(3).ok);
  EXPECT_FALSE(sw.swapSwitch(3, false, 131, true));
  EXPECT_FALSE(sw.removeSwitch(3));
  EXPECT_FALSE(DynamicDB::instance().isKivPortSwitched(3));
}

TEST(SwitchHandler, FailedRemoveDoesNotStopTheAdd) {
  platform::TestUnit unit;
  InstalledObject<DeviceComms> boards;
  InstalledObject<SwitchHandler> crosspoint;
  platform::FaultRule failRemove;
  failRemove.op = platform::FaultOp::Ioctl;
  failRemove.path = "/dev/ms";
  // Limits the fault to remove requests, so the add that follows in swapSwitch can still succeed.
  failRemove.request = platform::req::kMsRemove;
  failRemove.error = EIO;
  unit.faults().add(failRemove);
  // The result is false because of the remove, yet the line below shows input 4 connected to 133.
  EXPECT_FALSE(SwitchHandler::instance().swapSwitch(4, true, 133, false));
  EXPECT_EQ(crosspointLine(unit, 4), "4 133 1");
}
