// Control packets: the wire form and print, the SNMP agent brought in line
// from the console menu only, the reboot with its ZOR OFF event, the
// resolver file moved around the file-transfer requests, the encryption
// acknowledgements, and the change rule in front of reboot and file
// transfer.
#include "matrixapp/packets/control/ControlPackets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/control/Control.h"
#include "matrixapp/packets/control/UnitControl.h"
#include "matrixapp/packets/update/UpdateActions.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace control_packets_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kConsole(0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x77, 0x00);
// Equal to Uid(DeviceFamily::SNMP_AGENT), which the code under test uses as destination, so it
// also appears in the packets expected on the SNMP port.
const Uid kSnmpAgent(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x75, 0x00);
constexpr uint32_t kClusterAddress = 0x0A000001;  // 10.0.0.1

// Builds the wire image by hand: 4 header bytes, two Uids of 8 and the purpose make 21, and the
// length byte is 3 less. It serves as input and, with the Uids swapped, as the expected answer.
Bytes control(const Uid& destination, const Uid& source, uint8_t purpose) {
  return concat({{0x60, 0x60, 18, 0x45}, uidBytes(destination), uidBytes(source), {purpose}});
}

// The application object as the control packet sees it.
class FakeUnit : public UnitControl {
 public:
  bool isSnmpEnabled() override { return enabled; }
  bool isSnmpAgentRunning() const override { return running; }
  bool startSnmpAgent() override {
    calls.push_back("start");
    // Assigns and returns in one step, so the fake's state follows the calls as a running agent's
    // would.
    return running = true;
  }
  bool stopSnmpAgent() override {
    calls.push_back("stop");
    return running = false;
  }
  // The call is recorded even when it is set to fail, which lets a test tell a failed reboot from
  // a refused one.
  bool rebootSystem() override {
    calls.push_back("reboot");
    return rebootWorks;
  }

  bool enabled = false;
  bool running = false;
  bool rebootWorks = true;
  std::vector<std::string> calls;
};

// The update coordinator: records the purposes and ports of what it gets.
class RecordingCoordinator : public UpdateActions {
 public:
  // The cast checks that the packet arrives as a Control. A START from kTcpPort is recorded as
  // "145 on 121".
  bool handle(const Packet& packet) override {
    const auto* request = dynamic_cast<const Control*>(&packet);
    handled.push_back(request ? std::to_string(request->purpose()) + " on " +
                                    std::to_string(request->port())
                              : "not a Control");
    return true;
  }
  std::vector<std::string> handled;
};

class ControlPackets : public ::testing::Test {
 protected:
  // Lists management as a cluster node only; a test that needs it admitted by the change rule also
  // calls admitManagement() to give it a matching peer address.
  ControlPackets() {
    PersistDB& persist = PersistDB::instance();
    persist.init();
    persist.setNodes({NodeInfo(kManagement, kClusterAddress, 9734, 1)});
  }

  // The management software, over TCP from an address in the cluster list.
  void admitManagement() { unit_.sent.setPeerAddress(kManagement, kClusterAddress); }
  // Calls process() directly so that its result can be checked. The port is set by hand because
  // the answers and the change rule depend on it.
  int receive(const Uid& source, uint8_t purpose, PortNumber port) {
    ControlZor packet(control(kOwn, source, purpose).data(), Control::kSize);
    packet.setPort(port);
    return packet.process();
  }
  // A file that is not there reads as an empty string, which is how a test sees that it was moved
  // away.
  std::string unitFile(const char* relative) { return unit_.unit().readFile(relative); }
  void writeUnitFile(const char* relative, const std::string& text) {
    std::ofstream(unit_.unit().file(relative)) << text;
  }

  FactoryUnit unit_{registerControlPackets};
  FakeUnit app_;
  // Must stay below app_: members are built in order and destroyed in reverse, so the fake exists
  // before it is installed and outlives the installation.
  ScopedInstall<UnitControl> installedApp_{&app_};
};

TEST_F(ControlPackets, WireFormAndPrint) {
  EXPECT_EQ(ControlZor(kManagement, Control::ENCRYPTION_ENABLED).toBytes(),
            control(kManagement, kOwn, 151));
  std::ostringstream out;
  ControlZor(kManagement, Control::FTP_STARTED).print(out, PacketPrintMask::INFO);
  // 20 is no known purpose, so its brackets stay empty; the third print has a mask of 0 and adds
  // nothing, hence two lines from three calls.
  ControlZor(kManagement, 20).print(out, PacketPrintMask::INFO | PacketPrintMask::HEADER);
  ControlZor(kManagement, 16).print(out, 0);
  EXPECT_EQ(out.str(),
            " Control        :  Info: Purpose[FTP STARTED]\n"
            " Control        : Header[0x60:0x60:18:0x45] Info: Purpose[]\n");
  EXPECT_STREQ(Control::purposeName(83), "UPDATE_SNMP_SETTINGS");
  // 153 is one past the last purpose, 152.
  EXPECT_STREQ(Control::purposeName(153), "");
}

TEST_F(ControlPackets, EncryptionRequestsAreAcknowledgedToTheSender) {
  // Goes in as raw bytes, so the registration is exercised too. Management is not admitted first,
  // since these requests do not ask the change rule.
  unit_.receive(control(kOwn, kManagement, 149), kTcpPort);
  unit_.receive(control(kOwn, kManagement, 150), kTcpPort);
  EXPECT_EQ(unit_.sent.sentOn(kTcpPort),
            (std::vector<Bytes>{control(kManagement, kOwn, 151), control(kManagement, kOwn, 152)}));
  EXPECT_TRUE(app_.calls.empty());
}

TEST_F(ControlPackets, TheConsoleBringsTheSnmpAgentInLineWithItsSetting) {
  struct Case {
    bool enabled;
    bool running;
    uint8_t purpose;
    std::vector<std::string> calls;
    std::vector<Bytes> toAgent;
  };
  // Covers the four combinations of setting and state, with one of them run twice to show that 82
  // leads to the same message, 83, as 83 itself does.
  const Case cases[] = {
      {true, false, 83, {"start"}, {}},
      {true, true, 83, {}, {control(kSnmpAgent, kOwn, 83)}},
      {true, true, 82, {}, {control(kSnmpAgent, kOwn, 83)}},
      {false, true, 80, {"stop"}, {control(kSnmpAgent, kOwn, 16)}},
      {false, false, 81, {}, {}},
  };
  for (const Case& c : cases) {
    app_.enabled = c.enabled;
    // Set afresh for each case, because the fake's start and stop change it: the first case ends
    // with the agent running.
    app_.running = c.running;
    app_.calls.clear();
    unit_.sent.clear();
    // 0 is expected in every case, including those where the agent is started or stopped.
    EXPECT_EQ(receive(kConsole, c.purpose, kConsolePort), 0);
    EXPECT_EQ(app_.calls, c.calls) << int{c.purpose} << " enabled " << c.enabled;
    EXPECT_EQ(unit_.sent.sentOn(kSnmpPort), c.toAgent) << int{c.purpose};
  }
  app_.calls.clear();
  admitManagement();
  unit_.receive(control(kOwn, kManagement, 83), kTcpPort);
  EXPECT_TRUE(app_.calls.empty()) << "only the console menu refreshes the agent";
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(ControlPackets, ARebootTellsTheAgentTheSwitchGoesOffUnlessTheAgentAsked) {
  admitManagement();
  EXPECT_EQ(receive(kManagement, 90, kTcpPort), 1);
  const std::vector<Bytes> toAgent = unit_.sent.sentOn(kSnmpPort);
  ASSERT_EQ(toAgent.size(), 1u);
  // The switch's own Uid stands in it twice, first as the sender and then as the device the event
  // is about.
  const Bytes zorOff = concat({{0x60, 0x60, 58, 0x91},
                               uidBytes(kSnmpAgent),
                               uidBytes(kOwn),
                               {20},
                               uidBytes(kOwn),
                               nameBytes("switch"),
                               {0, 0}});
  EXPECT_EQ(toAgent[0], zorOff);
  EXPECT_EQ(app_.calls, std::vector<std::string>{"reboot"});

  unit_.sent.clear();
  // With the agent asking and the reboot failing, 0 must come from rebootSystem() itself; the
  // second recorded "reboot" shows that the request was not refused.
  app_.rebootWorks = false;
  EXPECT_EQ(receive(kSnmpAgent, 91, kSnmpPort), 0) << "the failed reboot's result";
  EXPECT_EQ(unit_.sent.count(), 0u);
  EXPECT_EQ(app_.calls, (std::vector<std::string>{"reboot", "reboot"}));
}

TEST_F(ControlPackets, ASenderTheChangeRuleRefusesNeitherRebootsNorMovesTheResolverFile) {
  RecordingCoordinator coordinator;
  ScopedInstall<UpdateActions> installed(&coordinator);
  writeUnitFile("etc/resolv.conf", "nameserver 10.0.0.9\n");
  unit_.sent.setPeerAddress(kManagement, 0x0A000009);  // not in the cluster list
  for (uint8_t purpose : {90, 91, 145, 147})
    EXPECT_EQ(receive(kManagement, purpose, kTcpPort), 0) << int{purpose};
  EXPECT_EQ(receive(kManagement, 145, kUdpPort), 0) << "no TCP peer";
  // A result of 0 alone would not prove that nothing happened, so the unit, the coordinator, the
  // sent packets and the file are each checked.
  EXPECT_TRUE(app_.calls.empty());
  EXPECT_TRUE(coordinator.handled.empty());
  EXPECT_EQ(unit_.sent.count(), 0u);
  EXPECT_EQ(unitFile("etc/resolv.conf"), "nameserver 10.0.0.9\n");
}

TEST_F(ControlPackets, FileTransferMovesTheResolverFileAsideAndBackOnlyWhenItIsAbsent) {
  RecordingCoordinator coordinator;
  ScopedInstall<UpdateActions> installed(&coordinator);
  writeUnitFile("etc/resolv.conf", "nameserver 10.0.0.9\n");
  admitManagement();
  EXPECT_EQ(receive(kManagement, 145, kTcpPort), 1);
  // Empty because START moved the file; the next check finds its text in the backup.
  EXPECT_EQ(unitFile("etc/resolv.conf"), "");
  EXPECT_EQ(unitFile("etc/backup_of_resolv.conf"), "nameserver 10.0.0.9\n");
  // With the resolver file absent, STOP brings the backup back.
  EXPECT_EQ(receive(kManagement, 147, kTcpPort), 1);
  EXPECT_EQ(unitFile("etc/resolv.conf"), "nameserver 10.0.0.9\n");

  EXPECT_EQ(receive(kConsole, 145, kConsolePort), 1) << "the console is trusted";
  writeUnitFile("etc/resolv.conf", "nameserver 10.0.0.7\n");  // settings saved meanwhile
  EXPECT_EQ(receive(kConsole, 147, kConsolePort), 1);
  EXPECT_EQ(unitFile("etc/resolv.conf"), "nameserver 10.0.0.7\n");
  // All four requests are handed over in order, including the last STOP, which moved no file.
  EXPECT_EQ(coordinator.handled,
            (std::vector<std::string>{"145 on 121", "147 on 121", "145 on 119", "147 on 119"}));
  EXPECT_EQ(unit_.sent.count(), 0u) << "the coordinator answers";
}

TEST_F(ControlPackets, WithoutACoordinatorFileTransferIsOnlyLogged) {
  admitManagement();
  // Still 1, although no UpdateActions is installed; nothing is sent, because the answer is the
  // coordinator's to give.
  EXPECT_EQ(receive(kManagement, 145, kTcpPort), 1);
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(ControlPackets, PurposesTheSwitchOnlySendsDoNothing) {
  admitManagement();
  // Each of these ends in the default branch of process(), including 200, which is not in the
  // enum. Management is admitted, so the 0 cannot be put down to a refusal.
  for (uint8_t purpose : {16, 17, 18, 19, 34, 51, 68, 69, 146, 148, 151, 152, 200})
    EXPECT_EQ(receive(kManagement, purpose, kTcpPort), 0) << int{purpose};
  EXPECT_EQ(unit_.sent.count(), 0u);
  EXPECT_TRUE(app_.calls.empty());
}

}  // namespace
}  // namespace control_packets_test
