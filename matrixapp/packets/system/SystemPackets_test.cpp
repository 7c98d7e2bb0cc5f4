// System (INFO) and SystemInfo: wire forms byte for byte, who is answered
// with which system information, and what reaches discovery.
#include "matrixapp/packets/system/SystemPackets.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/system/System.h"
#include "matrixapp/packets/system/SystemInfo.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/RecordingReports.h"

namespace system_packets_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kThisSwitch(DeviceFamily::BROADCAST_THIS_SWITCH);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);

// Hardware (3 blocks, board 2), firmware (application 3.1.0.12) and
// identity (`uid`) blocks: 32 bytes.
Bytes blockList(const Uid& uid) {
  return concat({{11, 2, 15, 0, 16, 64, 0, 0, 2, 3, 0, 0, 9, 3, 3, 1, 0, 12, 0, 0, 0, 0, 9, 6},
                 uidBytes(uid)});
}

// Uses the same read() that sendSystemInfo applies to the unit's own block, so a test can compare
// a parsed and rewritten list with the bytes it came from.
SystemInformation parsed(const Bytes& list) {
  SystemInformation info;
  info.read(list.data(), static_cast<int32_t>(list.size()));
  return info;
}

// 19 is the total length less 3: four header bytes, two Uids of 8 bytes, the action and the
// purpose make 22. The action is fixed at 1, GET.
Bytes systemRequest(const Uid& destination, const Uid& source, uint8_t purpose) {
  return concat({{0x60, 0x60, 19, 0x80}, uidBytes(destination), uidBytes(source), {1, purpose}});
}

class SystemPackets : public ::testing::Test {
 protected:
  // The pod on `port` with its name and, unless `withInformation` is
  // false, its block list; its port reads connected.
  void connectPod(PortNumber port, bool withInformation = true) {
    unit_.db().addConnectedCip(port, 1, kPod);
    unit_.db().setDeviceNameByPort(port, WideName("web01"));
    if (withInformation) unit_.db().setSystemInformation(port, parsed(blockList(kPod)));
    // One bit for each server port, counted from kFirstServerPort, so the port after the first
    // gives 2. The port must not lie below the first or more than 63 above it, since such a shift
    // is undefined.
    const uint64_t bit = uint64_t{1} << (port - kFirstServerPort);
    unit_.unit().env().deviceInfoScript().addServerReadings({bit});
  }

  // The order of the members matters: installedReports_ holds the address of reports_, so it comes
  // later and is destroyed first. The block list handed to sender_ is the one expected when the
  // switch answers for itself.
  FactoryUnit unit_{registerSystemPackets};
  InstalledObject<PaxonHandlerZor> sender_{[] { return blockList(kOwn); }};
  RecordingReports reports_;
  ScopedInstall<DeviceReports> installedReports_{&reports_};
};

TEST_F(SystemPackets, InformationRequestByteForByte) {
  SystemZor request(kPod, GET, System::INFO);
  EXPECT_EQ(request.toBytes(), systemRequest(kPod, kOwn, 12));
  std::ostringstream out;
  request.print(out, PacketPrintMask::INFO);
  EXPECT_EQ(out.str(), " System          :  Info: Action[GET] Purpose[INFO]\n");
  // 7 is past the end of the action table and 9 is the purpose without a name, so both brackets
  // print empty.
  std::ostringstream unnamed;
  SystemZor(kPod, 7, 9).print(unnamed, PacketPrintMask::INFO);
  EXPECT_EQ(unnamed.str(), " System          :  Info: Action[] Purpose[]\n");
}

TEST_F(SystemPackets, InformationIsTheNameThenTheBlockList) {
  SystemInfoZor info(kManagement, WideName("zor7"), parsed(blockList(kOwn)));
  // 20 bytes of header and Uids, 30 of name and 32 of block list make 82, and the length byte
  // carries 79.
  EXPECT_EQ(info.getSize(), 82u);
  EXPECT_EQ(info.toBytes(), concat({{0x60, 0x60, 79, 0x8C},
                                    uidBytes(kManagement),
                                    uidBytes(kOwn),
                                    nameBytes("zor7"),
                                    blockList(kOwn)}));
  std::ostringstream out;
  info.print(out, PacketPrintMask::INFO);
  EXPECT_EQ(out.str(),
            " SystemInfo          :  Name[zor7] \nuserSide[16] serverSide[64] board[B] \n"
            "app[3.1.0.12] boot[0.0.0.0]Capabilities:\n\n");
}

TEST_F(SystemPackets, ReceivedInformationGoesToDiscoveryEvenWhenItsListIsBroken) {
  const Bytes good =
      SystemInfoZor(kOwn, kPod, WideName("web01"), parsed(blockList(kPod))).toBytes();
  unit_.receive(good, 130);
  Bytes broken = good;
  // The list starts at 50, after the header, the Uids and the 30-byte name, so the damage leaves
  // the name readable.
  broken[50 + 1] = 99;  // not a hardware block
  ::testing::internal::CaptureStdout();
  unit_.receive(broken, 131);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("SystemInfo::setInfo: unexpected end of stream"), std::string::npos);
  // Both packets are reported. The second keeps its name but shows a zero Uid, because the
  // identity block stands at the end of the list, behind the broken part.
  EXPECT_EQ(reports_.lines,
            (std::vector<std::string>{"info 130 web01 [0x02:0x1A:0x0E:000123:0x10:0x10]",
                                      "info 131 web01 [0x00:0x00:0x00:000000:0x00:0x00]"}));
}

TEST_F(SystemPackets, TheSwitchAnswersForItselfWithItsOwnInformation) {
  // A request to the unit's own Uid and one to the this-switch broadcast must draw the same reply.
  // Its source is kOwn both times, not the broadcast Uid that was asked.
  for (const Uid& asked : {kOwn, kThisSwitch}) {
    unit_.sent.clear();
    unit_.receive(systemRequest(asked, kManagement, 12), kTcpPort);
    const std::vector<Bytes> sent = unit_.sent.sentOn(kTcpPort);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], concat({{0x60, 0x60, 79, 0x8C},
                               uidBytes(kManagement),
                               uidBytes(kOwn),
                               nameBytes("switch"),
                               blockList(kOwn)}));
  }
  unit_.sent.clear();
  // 11 is the DISCOVERY purpose, sent here inside a plain System packet.
  unit_.receive(systemRequest(kOwn, kManagement, 11), kTcpPort);
  EXPECT_EQ(unit_.sent.count(), 0u) << "only INFO is answered";
}

TEST_F(SystemPackets, TheSwitchAnswersForAConnectedPodWithItsStoredInformation) {
  // The answer carries the pod's Uid as its source although the switch sends it, so to the station
  // it reads as the pod's own. It leaves on port 3, where the request came in, and not on the
  // pod's port 130.
  connectPod(130);
  unit_.receive(systemRequest(kPod, kStation, 12), 3);
  EXPECT_EQ(unit_.sent.sentOn(130).size(), 0u) << "the pod is not asked";
  const std::vector<Bytes> sent = unit_.sent.sentOn(3);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], concat({{0x60, 0x60, 79, 0x8C},
                             uidBytes(kStation),
                             uidBytes(kPod),
                             nameBytes("web01"),
                             blockList(kPod)}));
}

TEST_F(SystemPackets, PodsWithoutStoredInformationOrNotConnectedAreNotAnswered) {
  connectPod(131, false);
  unit_.receive(systemRequest(kPod, kStation, 12), 3);
  const Uid elsewhere(0x02, 0x1A, 0x0E, 0x00, 0x07, 0x77, 0x10, 0x10);
  // Built and processed directly so that the return value can be checked: it is 1 although nothing
  // is sent. The arrival port has to be set by hand here, whereas receive() is given it as an
  // argument.
  SystemZor forElsewhere(elsewhere, GET, System::INFO);
  forElsewhere.setPort(3);
  EXPECT_EQ(forElsewhere.process(), 1);
  EXPECT_EQ(unit_.sent.count(), 0u);
}

}  // namespace
}  // namespace system_packets_test
