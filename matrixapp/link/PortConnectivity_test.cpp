// The connectivity readings of "/dev/di": the server side's agreement of two
// attempts (bounded), failed requests as failed readings, and the
// connection test, on a simulated unit with scripted readings.
#include "matrixapp/link/PortConnectivity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

namespace port_connectivity_test {
namespace {

// All ones would also be the bitmap of 64 connected ports, so a case cannot script that reading.
constexpr uint64_t kFail = ~uint64_t{0};  // a scripted failed request in a case's list

// Members are built in declaration order and destroyed in reverse: the simulated unit comes first
// because the installed objects and the readings work on top of it.
class PortConnectivityTest : public ::testing::Test {
 protected:
  // Readings are queued in list order, one per expected request. The script is not cleared here; a
  // test that runs several cases does that itself.
  void script(const std::vector<uint64_t>& readings) {
    for (uint64_t reading : readings) {
      if (reading == kFail) {
        unit_.env().deviceInfoScript().addServerFailure();
      } else {
        unit_.env().deviceInfoScript().addServerReadings({reading});
      }
    }
  }
  size_t attempts() { return unit_.env().deviceInfoScript().serverRequests(); }

  platform::TestUnit unit_{{"server_ports", "64"}, {"station_ports", "16"}, {"time_scale", "0.01"}};
  InstalledObject<DiInterface> di_;
  InstalledObject<DynamicDB> db_{16, 64};  // the connection test asks it for server ports
  PortConnectivity connectivity_;
};

// A driver that never gives the same value twice in a row.
std::vector<uint64_t> flapping() {
  std::vector<uint64_t> readings;
  // The values run 1, 2, 1, 2 and so on, one for each permitted attempt. None is 0, since a first
  // reading of 0 would be accepted at once.
  for (int i = 0; i < PortConnectivity::kMaxServerAttempts; ++i) readings.push_back(1u + i % 2);
  return readings;
}

// The attempt counts matter as much as the values: they show that a reading stops as soon as it is
// settled or has failed. In the case 1, 0, 1, 1 the 0 comes second and differs from the 1 before
// it, so it is not accepted and four attempts are needed.
TEST_F(PortConnectivityTest, ServerSideReadingNeedsTwoAgreeingAttemptsUnlessItIsZero) {
  struct Case {
    const char* what;
    std::vector<uint64_t> readings;
    bool read;
    uint64_t bitmap;
    size_t attempts;
  } cases[] = {
      {"nothing connected", {0x0}, true, 0x0, 1},
      {"two agreeing", {0x5, 0x5}, true, 0x5, 2},
      {"port 192", {uint64_t{1} << 63, uint64_t{1} << 63}, true, uint64_t{1} << 63, 2},
      {"a disagreement, then two agreeing", {0x1, 0x3, 0x3}, true, 0x3, 3},
      {"settles after flapping", {0x1, 0x0, 0x1, 0x1}, true, 0x1, 4},
      {"a first failed request", {kFail}, false, 0, 1},
      {"a failed second attempt", {0x5, kFail}, false, 0, 2},
      {"flapping for ever", flapping(), false, 0, PortConnectivity::kMaxServerAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing also restarts the request count, which the last expectation of each case relies on.
    unit_.env().deviceInfoScript().clear();
    script(c.readings);
    // The start value matches no case's bitmap, so a success that forgot to write its result would
    // show up, even for the expected 0.
    uint64_t bitmap = 0xDEAD;
    EXPECT_EQ(connectivity_.getCipSideDeviceInfo(bitmap), c.read);
    if (c.read) {
      EXPECT_EQ(bitmap, c.bitmap);
    }
    EXPECT_EQ(attempts(), c.attempts);
  }
}

TEST_F(PortConnectivityTest, AReadingThatNeverAgreesIsReportedAndGivenUp) {
  // Ten alternating readings return to slot 0 before the third, fifth, seventh and ninth attempts,
  // giving four "Trying Again" lines and then one "Giving up".
  script(flapping());
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  ::testing::internal::CaptureStdout();
  uint64_t bitmap = 0;
  EXPECT_FALSE(connectivity_.getCipSideDeviceInfo(bitmap));
  const std::string output = ::testing::internal::GetCapturedStdout();
  // The switch belongs to the shared Debug instance, so it is taken back to keep later tests
  // unaffected.
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_NE(output.find("PortScanner::getCipSideDeviceInfo - Invalid Connectivity Reported! "
                        "Trying Again..."),
            std::string::npos);
  EXPECT_NE(output.find("Invalid Connectivity Reported! Giving up"), std::string::npos);
}

TEST_F(PortConnectivityTest, UserSideFailedRequestIsNoReadingOfZero) {
  platform::DeviceInfoScript& script = unit_.env().deviceInfoScript();
  // 0x8001 sets the lowest and highest bits of the 16-bit word, ports 1 and 16, so a lost end bit
  // would be noticed.
  script.addStationReadings({0x8001});
  script.addStationFailure();
  uint16_t bitmap = 0;
  ASSERT_TRUE(connectivity_.getKivSideDeviceInfo(bitmap));
  EXPECT_EQ(bitmap, 0x8001);
  EXPECT_FALSE(connectivity_.getKivSideDeviceInfo(bitmap));
  EXPECT_EQ(bitmap, 0x8001) << "a failed reading leaves the caller's value";
}

TEST_F(PortConnectivityTest, ConnectionTestReadsAfreshAndRefusesOtherPorts) {
  // Bit 3 is port 132. Each call uses up two agreeing readings, so the pair is scripted again
  // before the next call; a cached answer would leave readings over for the wrong call.
  script({0x8, 0x8});
  EXPECT_TRUE(connectivity_.isConnected(132));
  script({0x8, 0x8});
  EXPECT_FALSE(connectivity_.isConnected(131));
  script({kFail});
  EXPECT_FALSE(connectivity_.isConnected(132));
  const size_t before = attempts();
  // Port 3 is on the user side and 128 lies just below the first server port; the unchanged
  // request count proves that both are refused before the driver is asked.
  EXPECT_FALSE(connectivity_.isConnected(3));
  EXPECT_FALSE(connectivity_.isConnected(128));
  EXPECT_EQ(attempts(), before) << "not a server port: no reading";
}

// No readings are scripted here: the bitmap follows the simulated link, where "/dev/dlin3" appears
// as bit 3, port 132.
TEST(PortConnectivity, ConnectionFollowsTheLinkSocket) {
  platform::TestUnit unit;
  InstalledObject<DiInterface> di;
  InstalledObject<DynamicDB> db{16, 64};
  PortConnectivity connectivity;
  EXPECT_FALSE(connectivity.isConnected(132));
  platform::LinkPeer pod = unit.plug("/dev/dlin3");
  bool seen = false;
  // The peer is noticed asynchronously, so the test polls up to 200 times and stops at the first
  // success instead of relying on one fixed wait.
  for (int i = 0; i < 200 && !seen; ++i) {  // the listener notices the peer shortly
    seen = connectivity.isConnected(132);
    if (!seen) platform::env().sleepMs(10);
  }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(connectivity.isConnected(131));
}

}  // namespace
}  // namespace port_connectivity_test
