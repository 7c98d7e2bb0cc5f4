// The receive actions of the device, batch and name events: what device
// discovery is told, from which ports, and when a name change is passed
// on to the cluster.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/packets/event/EventDevice.h"
#include "matrixapp/packets/event/EventDeviceMultiple.h"
#include "matrixapp/packets/event/EventName.h"
#include "matrixapp/packets/event/EventPackets.h"
#include "matrixapp/packets/event/RemoteCipEvents.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/ScopedInstall.h"

namespace event_actions_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kSwitch(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x09, 0x20, 0x10);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
const Uid kOtherPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x24, 0x10, 0x10);
constexpr PortNumber kSwitchPort = 130;
constexpr PortNumber kStationPort = 3;

template <class T>
std::string text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Each call as one line of text.
class RecordingDiscovery : public RemoteCipEvents {
 public:
  void remoteCipConnected(PortNumber port, const Uid& cip, const WideName& name,
                          PortNumber cipPort) override {
    add("on " + std::to_string(port) + " " + text(cip) + " " + text(name) + " " +
        std::to_string(cipPort));
  }
  void remoteCipDisconnected(PortNumber port, const Uid& cip, const WideName& name) override {
    add("off " + std::to_string(port) + " " + text(cip) + " " + text(name));
  }
  void multipleCipsConnected(PortNumber port, const std::vector<CipEntry>& cips,
                             bool last) override {
    add("batch on " + batch(port, cips, last));
  }
  void multipleRemoteCipsDisconnected(PortNumber port, const std::vector<CipEntry>& cips,
                                      bool last) override {
    add("batch off " + batch(port, cips, last));
  }
  void cipNameChanged(PortNumber port, const Uid& cip, const WideName& newName,
                      const WideName& oldName, const Uid& kiv) override {
    add("name " + std::to_string(port) + " " + text(cip) + " " + text(newName) + " " +
        text(oldName) + " " + text(kiv));
  }
  std::vector<std::string> calls;

 private:
  void add(const std::string& call) { calls.push_back(call); }
  // Lists the pods by name alone, in the order received, and marks the last batch.
  static std::string batch(PortNumber port, const std::vector<CipEntry>& cips, bool last) {
    std::string line = std::to_string(port);
    for (const CipEntry& cip : cips) line += " " + text(cip.name);
    return line + (last ? " last" : "");
  }
};

class EventActions : public ::testing::Test {
 protected:
  // The actions judge a port by what the database says is connected there, so a switch goes on 130
  // and a station on 3; other ports stay empty.
  EventActions() {
    unit_.db().addConnectedZor(kSwitchPort, 1, kSwitch);
    unit_.db().addConnectedKiv(kStationPort, 1, kStation);
  }
  // `packet` as the factory hands it over from `port`; its result.
  template <class T>
  int received(T packet, PortNumber port) {
    // The packet is written out and read back, so process() works on fields as they come off the
    // wire. The port is not taken from these bytes and must be set before process(), which decides
    // by it.
    const Bytes wire = packet.toBytes();
    T copy(wire.data(), wire.size());
    copy.setPort(port);
    return copy.process();
  }
  static EventDeviceZor deviceEvent(uint32_t type) {
    // 2 is the far port that reaches discovery; 0x82 does not appear in the recorded lines.
    return EventDeviceZor(kOwn, type, kPod, WideName("web01"), 0x82, 2);
  }
  static EventDeviceMultipleZor batchEvent(uint32_t type, bool last) {
    return EventDeviceMultipleZor(kOwn, type, last,
                                  {{kPod, WideName("web01")}, {kOtherPod, WideName("web02")}});
  }

  FactoryUnit unit_{registerEventPackets};
  RecordingDiscovery discovery_;
  // Declared last, so that it is destroyed while discovery_ still exists.
  ScopedInstall<RemoteCipEvents> installed_{&discovery_};
};

TEST_F(EventActions, PodEventsOfASwitchReachDiscoveryWithTheFarPort) {
  EXPECT_EQ(received(deviceEvent(EventDevice::CIP_ON), kSwitchPort), 1);
  EXPECT_EQ(received(deviceEvent(EventDevice::CIP_OFF), kSwitchPort), 1);
  // ZOR_OFF gives 1 like the pod events but causes no report, so the list below holds two calls
  // for three packets.
  EXPECT_EQ(received(deviceEvent(EventDevice::ZOR_OFF), kSwitchPort), 1);
  const std::string pod = text(kPod);
  EXPECT_EQ(discovery_.calls,
            (std::vector<std::string>{"on 130 " + pod + " web01 2", "off 130 " + pod + " web01"}));
}

TEST_F(EventActions, TheShortDeviceEventReportsThePodWithFarPortZero) {
  Bytes wire = deviceEvent(EventDevice::CIP_ON).toBytes();
  // Cutting the wire form drops the far port with the bytes at its end. The length byte has to
  // follow, as size less 3, so that the packet is consistent when it goes through the factory; the
  // absent port then reads as 0.
  wire.resize(EventDevice::kShortSize);
  wire[2] = EventDevice::kShortSize - 3;
  unit_.receive(wire, kSwitchPort);
  ASSERT_EQ(discovery_.calls.size(), 1u);
  EXPECT_EQ(discovery_.calls[0], "on 130 " + text(kPod) + " web01 0");
}

TEST_F(EventActions, BatchesOfASwitchReachDiscoveryWithTheirLastFlag) {
  EXPECT_EQ(received(batchEvent(EventDevice::CIP_ON, true), kSwitchPort), 1);
  EXPECT_EQ(received(batchEvent(EventDevice::CIP_OFF, false), kSwitchPort), 1);
  // This type and ZOR_ON below are rejected with 0 and no report, so just the first two batches
  // appear in the list. The single event differs: there ZOR_OFF gives 1.
  EXPECT_EQ(received(batchEvent(28, true), kSwitchPort), 0);
  EXPECT_EQ(received(batchEvent(EventDevice::ZOR_ON, true), kSwitchPort), 0);
  EXPECT_EQ(discovery_.calls, (std::vector<std::string>{"batch on 130 web01 web02 last",
                                                        "batch off 130 web01 web02"}));
}

TEST_F(EventActions, PodEventsFromAnyPortButASwitchLinkAreIgnored) {
  // The event sender's port, a station, a TCP peer and an empty port.
  for (PortNumber port : {kEventPort, kStationPort, kTcpPort, PortNumber{131}}) {
    SCOPED_TRACE(port);
    // Ignoring is not a failure: process() still gives 1, so the proof is the empty call list
    // after the loop. Port 131 is a server port with nothing connected in the database.
    EXPECT_EQ(received(deviceEvent(EventDevice::CIP_OFF), port), 1);
    EXPECT_EQ(received(batchEvent(EventDevice::CIP_OFF, true), port), 1);
  }
  EXPECT_TRUE(discovery_.calls.empty());
}

TEST_F(EventActions, ANameUpdateReachesDiscoveryAndIsReplicatedWhenAStationMadeIt) {
  EventNameZor fromStation(kOwn, EventName::NAME_UPDATED, kPod, WideName("old"), WideName("new"),
                           kStation, WideName("ann"));
  Bytes wire = fromStation.toBytes();
  // The sender's Uid starts at 12, behind the 4 header bytes and the 8 of the destination.
  // Overwriting it in the wire bytes makes the event come from a unit other than this one.
  kStation.toBytes(wire.data() + 12);  // the station is the sender
  EventNameZor stationCopy(wire.data(), wire.size());
  stationCopy.setPort(kStationPort);
  EXPECT_EQ(stationCopy.process(), 1);
  EXPECT_TRUE(stationCopy.replicate());

  kSwitch.toBytes(wire.data() + 12);  // a peer switch; this one is not the master
  EventNameZor switchCopy(wire.data(), wire.size());
  switchCopy.setPort(kSwitchPort);
  EXPECT_EQ(switchCopy.process(), 1);
  EXPECT_FALSE(switchCopy.replicate());

  const std::string pod = text(kPod), station = text(kStation);
  // The report puts the new name before the old, the reverse of the constructor's order. The last
  // Uid is the station in both lines, since it comes from the event's own field and not from the
  // sender.
  EXPECT_EQ(discovery_.calls,
            (std::vector<std::string>{"name 3 " + pod + " new old " + station,
                                      "name 130 " + pod + " new old " + station}));
}

TEST_F(EventActions, OtherNameEventsChangeNothing) {
  // The names differ as in an update, so the event type alone must keep discovery from being told.
  EventNameZor newUser(kOwn, EventName::NEW_USER, kPod, WideName("old"), WideName("new"), kStation,
                       WideName("ann"));
  EXPECT_EQ(received(newUser, kStationPort), 1);
  EXPECT_TRUE(discovery_.calls.empty());
}

}  // namespace
}  // namespace event_actions_test
