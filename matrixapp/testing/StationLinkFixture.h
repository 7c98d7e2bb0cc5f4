// Test fixture of the transfer state machines: a simulated unit whose unit
// time runs ten times faster than real time, a scripted station loader on a
// user-station port and the update engine's device socket on that port's
// link, answering the station's polls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "matrixapp/update/engine/BdtpTestSupport.h"
#include "matrixapp/update/engine/PaxonSocket.h"
#include "platform/TestUnit.h"
#include "sim/SimStationLoader.h"

namespace station_link {

const bdtp_test::Bytes kSwitchUnitId = {0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0x20, 0x01};
// Real milliseconds the station waits for the socket to answer its first
// poll.
constexpr int kStartMs = 5000;

class StationLinkTest : public ::testing::Test {
 protected:
  // The station on `port` (1..16) plugged in, the socket open on its link
  // and answering.
  void connect(int port = 1) {
    ASSERT_TRUE(unit_.env().startLinks());
    station_.reset(new sim::SimStationLoader(unit_.folder(), port));
    ASSERT_TRUE(station_->plugIn());
    const std::string device = "/dev/dlout" + std::to_string(port - 1);
    socket_.reset(new PaxonSocket(device.c_str(), bdtp_test::unitIdOf(kSwitchUnitId)));
    ASSERT_TRUE(station_->awaitAnswer(kStartMs));
  }

  // Waits for the station's script to end (every step is bounded) and
  // reports what the station found wrong.
  void finishStation() {
    station_->join();
    for (const std::string& problem : station_->problems()) ADD_FAILURE() << problem;
  }
  // Ends the station's script at once, then as finishStation().
  void stopStation() {
    station_->stop();
    finishStation();
  }

  uint64_t unitNowMs() { return unit_.env().nowMs(); }

  platform::TestUnit unit_{{"time_scale", "0.1"}};
  // The socket closes before the station goes, the unit last.
  std::unique_ptr<sim::SimStationLoader> station_;
  std::unique_ptr<PaxonSocket> socket_;
};

}  // namespace station_link
