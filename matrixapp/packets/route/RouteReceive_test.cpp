// The route receive actions through the whole packet factory: what they
// hand the route handler, and which ports they take packets from.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/route/RouteActions.h"
#include "matrixapp/packets/route/RoutePackets.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/RoutePacketBytes.h"

namespace route_receive_test {
namespace {

// Three different Uids, so a swapped or wrongly chosen one changes the recorded line.
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
const Uid kOtherSwitch(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x09, 0x20, 0x10);

// `path` is a copy, so the caller's bytes stay as they were and can be reused.
Bytes fieldsWithPath(Bytes path, const Bytes& modes) {
  path.insert(path.end(), modes.begin(), modes.end());
  return path;
}

// Uses a stream of its own, so formatting flags set while printing a Uid cannot affect the numbers
// recorded after it.
std::string text(const Uid& uid) {
  std::ostringstream out;
  out << uid;
  return out.str();
}

// What the receive actions asked, one line each.
class RecordingActions : public RouteActions {
 public:
  // Each override writes its arguments in the order received, so the expected lines also check
  // which Uid is passed as station and which as pod.
  void queueRouteRequest(PortNumber port, const Uid& cip, const Uid& kiv, int32_t keymse,
                         int32_t video) override {
    note("request", port) << text(cip) << " " << text(kiv) << " " << keymse << " " << video;
  }
  void routeInfo(PortNumber port, const Uid& kiv, const Uid& cip, RoutePath path, int32_t keymse,
                 int32_t video) override {
    note("info", port) << text(kiv) << " " << text(cip) << " " << path.toString() << " " << keymse
                       << " " << video;
  }
  void routeRefuse(PortNumber port, const Uid& kiv, const Uid& cip, int32_t keymse,
                   int32_t reason) override {
    note("refuse", port) << text(kiv) << " " << text(cip) << " " << keymse << " " << reason;
  }
  // Nothing follows the port here, which is why the expected line "unlock 3 " ends in a space.
  void routeUnlock(PortNumber port) override { note("unlock", port); }
  void routeAdd(PortNumber port, const Uid& cip, const Uid& kiv, RoutePath path, int32_t keymse,
                int32_t video) override {
    note("add", port) << text(cip) << " " << text(kiv) << " " << path.toString() << " " << keymse
                      << " " << video;
  }
  void routeRemove(PortNumber port, const Uid& kiv, const Uid& cip) override {
    note("remove", port) << text(kiv) << " " << text(cip);
  }
  void routePodRequest(PortNumber port, const Uid& cip, const Uid& kiv) override {
    note("podRequest", port) << text(cip) << " " << text(kiv);
  }
  void routePodReply(PortNumber port, const Uid& kiv, const Uid& cip, bool granted) override {
    // `granted` prints as 0 or 1.
    note("podReply", port) << text(kiv) << " " << text(cip) << " " << granted;
  }
  void storeCipReply(PortNumber port, int32_t lock, int32_t active, int32_t mode,
                     int32_t count) override {
    note("cipReply", port) << lock << " " << active << " " << mode << " " << count;
  }

  // Empties the record as it is read, so the next call returns just what came after.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (auto& line : lines_) out.push_back(line.str());
    lines_.clear();
    return out;
  }

 private:
  // The reference points into the vector and can dangle after the next note, which may move the
  // streams. Callers finish their line in the same statement.
  std::ostringstream& note(const char* what, PortNumber port) {
    lines_.emplace_back();
    lines_.back() << what << " " << port << " ";
    return lines_.back();
  }

  std::vector<std::ostringstream> lines_;
};

// Puts a station on port 3, a pod on 133 (0x85) and another switch on 130 (0x82). The pod's second
// argument, 1, comes back as the first hop 0x01 in the pod information test.
class RouteReceive : public ::testing::Test {
 protected:
  RouteReceive() {
    unit_.db().addConnectedKiv(3, 1, kStation);
    unit_.db().addConnectedCip(133, 1, kPod);
    unit_.db().addConnectedZor(130, 2, kOtherSwitch);
  }

  // An empty result means the packet led to no handler call.
  std::vector<std::string> receive(const Bytes& packet, PortNumber port) {
    unit_.receive(packet, port);
    return actions_.lines();
  }

  // Members are destroyed in reverse order, so installed_ goes before the actions_ it points to.
  FactoryUnit unit_{registerRoutePackets};
  RecordingActions actions_;
  ScopedInstall<RouteActions> installed_{&actions_};
  const std::string station_ = text(kStation);
  const std::string pod_ = text(kPod);
};

TEST_F(RouteReceive, RequestsAreQueuedOnlyFromStationPorts) {
  // Destination is the pod and source the station; the two body bytes are the keyboard/mouse mode
  // 1 and the video mode 2.
  const Bytes request = routePacket(0x50, kPod, kStation, {0x01, 0x02});
  EXPECT_EQ(receive(request, 3),
            std::vector<std::string>{"request 3 " + pod_ + " " + station_ + " 1 2"});
  // A station's request relayed by a switch below, or over the network:
  // believed as a station's, but not a request of one on this switch.
  EXPECT_TRUE(receive(request, 130).empty());
  EXPECT_TRUE(receive(request, kTcpPort).empty());
  // Covers all three deliveries: neither the queued request nor the two ignored ones made the unit
  // send anything.
  EXPECT_TRUE(unit_.sent.sent().empty());
}

TEST_F(RouteReceive, PodInformationStartsThePathWithTheFarEndAndThisPort) {
  // The body holds just the two modes. The path is built on arrival from the link's far end, 1,
  // and the receiving port, 133 = 0x85.
  const Bytes info = routePacket(0x51, kStation, kPod, {0x01, 0x03});
  EXPECT_EQ(receive(info, 133),
            std::vector<std::string>{"info 133 " + station_ + " " + pod_ + " [0x01, 0x85] 1 3"});
  // No link on the port: its far end is unknown and left out.
  EXPECT_EQ(receive(info, 140),
            std::vector<std::string>{"info 140 " + station_ + " " + pod_ + " [0x8C] 1 3"});
}

TEST_F(RouteReceive, InformationRefusalAndUnlockPassTheirFields) {
  // Unlike pod information, this packet brings its own path, which reaches the handler without a
  // hop added. The four zeros fill it up to the eight wire bytes.
  const Bytes path = {0x01, 0x85, 0x02, 0x81, 0, 0, 0, 0};
  EXPECT_EQ(receive(routePacket(0x52, kStation, kPod, fieldsWithPath(path, {0x02, 0x02})), 130),
            std::vector<std::string>{"info 130 " + station_ + " " + pod_ +
                                     " [0x01, 0x85, 0x02, 0x81] 2 2"});
  // The refusal's own Uids are those of its body.
  const Bytes refuse =
      routePacket(0x53, kStation, kOtherSwitch, fieldsWithUids({0x02, 0x05}, {kStation, kPod}));
  // The header's source is the other switch, but the handler must get the pod named in the body.
  // The 2 and 5 are the mode and the reason.
  EXPECT_EQ(receive(refuse, 130),
            std::vector<std::string>{"refuse 130 " + station_ + " " + pod_ + " 2 5"});
  EXPECT_EQ(receive(routePacket(0x55, kPod, kStation, {0x00}), 3),
            std::vector<std::string>{"unlock 3 "});
  // Command 0x54 reaches no handler method, even from the pod's own port.
  EXPECT_TRUE(receive(routePacket(0x54, kStation, kPod, {0x03}), 133).empty());
}

TEST_F(RouteReceive, ConfirmationIsTakenOnlyOnThePortItsPathNames) {
  // With four hops the last, 01, is the station's own port, and the 03 before it names the port on
  // this switch where the confirmation must arrive.
  const Bytes path = {0x01, 0x85, 0x03, 0x01, 0, 0, 0, 0};
  const Bytes add = routePacket(0x58, kPod, kStation, fieldsWithPath(path, {0x01, 0x01}));
  EXPECT_EQ(receive(add, 3), std::vector<std::string>{"add 3 " + pod_ + " " + station_ +
                                                      " [0x01, 0x85, 0x03, 0x01] 1 1"});
  // Port 4 does not match the 03 in the path, although the packet is otherwise the one accepted
  // above.
  EXPECT_TRUE(receive(add, 4).empty()) << "a station confirming through another's input";
  EXPECT_TRUE(receive(add, 130).empty()) << "not from a station port";
}

TEST_F(RouteReceive, PodPacketsAskOnStationPortsAndAnswerElsewhere) {
  // The request's purpose 0x99 does not appear in the recorded line, because the handler's request
  // method has no parameter for it.
  EXPECT_EQ(receive(routePacket(0x57, kPod, kStation, {0x99}), 3),
            std::vector<std::string>{"podRequest 3 " + pod_ + " " + station_});
  EXPECT_EQ(receive(routePacket(0x57, kStation, kPod, {0x00}), 133),
            std::vector<std::string>{"podReply 133 " + station_ + " " + pod_ + " 0"});
  // 0x42 stands for an arbitrary nonzero purpose: anything but 0 counts as granted.
  EXPECT_EQ(receive(routePacket(0x57, kStation, kPod, {0x42}), 133),
            std::vector<std::string>{"podReply 133 " + station_ + " " + pod_ + " 1"});
  // The handler gets the station first, as in the body, while the header names the pod first.
  EXPECT_EQ(receive(routePacket(0x56, kPod, kStation, fieldsWithUids({}, {kStation, kPod})), 3),
            std::vector<std::string>{"remove 3 " + station_ + " " + pod_});
}

TEST_F(RouteReceive, PodStateIsTakenOnlyFromServerPorts) {
  // The last four bytes are lock, active, mode and count. The count 0xFF must arrive as 255, not
  // -1.
  const Bytes reply = {0x60, 0x60, 0x05, 0x5B, 0x01, 0x00, 0x02, 0xFF};
  EXPECT_EQ(receive(reply, 133), std::vector<std::string>{"cipReply 133 1 0 2 255"});
  EXPECT_TRUE(receive(reply, 3).empty());
  EXPECT_TRUE(receive(reply, kTcpPort).empty());
  // The fourth byte is 0x5A instead of 0x5B, so this is no pod state and nothing is recorded even
  // from a server port.
  EXPECT_TRUE(receive({0x60, 0x60, 0x05, 0x5A, 0x01, 0xFF, 0xFF, 0xFF}, 133).empty());
}

TEST_F(RouteReceive, DroppedPacketsAreReportedUnderSwitchOne) {
  // Debug is a shared instance, so the switch is taken off again below to keep later tests
  // unaffected.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  receive({0x60, 0x60, 0x05, 0x5B, 0x01, 0x00, 0x02, 0xFF}, 3);
  // This path names port 4 but arrives on 3, a station port, so the side check passes and the path
  // check has to report it. Of the six zeros, four fill up the path and two are the modes.
  receive(routePacket(0x58, kPod, kStation, {0x01, 0x85, 0x04, 0x01, 0, 0, 0, 0, 0, 0}), 3);
  const std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_NE(out.find("CipReplyZor::process() - not from a CipSide port, dropped from Port 0x3"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("RouteAddZor::process() - path[0x01, 0x85, 0x04, 0x01] names port 0x4, "
                     "dropped from Port 0x3"),
            std::string::npos)
      << out;
}

// Without a handler the packets are dropped with a line.
TEST_F(RouteReceive, PacketsNobodyHandlesAreDroppedWithALine) {
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  {
    // Replaces the fixture's handler with none for this block.
    ScopedInstall<RouteActions> none(nullptr);
    // Both packets are accepted from port 3 in the tests above, so the absent handler is what
    // makes the difference here.
    receive(routePacket(0x55, kPod, kStation, {0x00}), 3);
    receive(routePacket(0x56, kPod, kStation, fieldsWithUids({}, {kStation, kPod})), 3);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_NE(out.find("RouteUnlockZor::process() - no route handler, dropped"), std::string::npos)
      << out;
  EXPECT_NE(out.find("RouteRemoveZor::process() - no route handler, dropped"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace route_receive_test
