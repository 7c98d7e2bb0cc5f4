// StatusRequest and ZorReportNet: wire forms byte for byte, prints, and
// who gets a report of the switch's links.
#include "matrixapp/packets/status/StatusPackets.h"

#include <gtest/gtest.h>

#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/status/StatusRequest.h"
#include "matrixapp/packets/status/StatusSends.h"
#include "matrixapp/packets/status/ZorReportNet.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace status_packets_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
// The seventh byte is the family, 0x70 here and 0x75 in kSnmp below. It decides whether a report
// is sent, so the other three askers differ from these two in that byte.
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kSnmp(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x75, 0x00);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
const Uid kOtherSwitch(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x09, 0x20, 0x10);

// The 12-byte record of a link: port, state, Uid, remote port, user count.
Bytes record(uint8_t port, uint8_t state, const Uid& uid, uint8_t remotePort, uint8_t users) {
  // 1 + 1 + 8 + 1 + 1 = 12 bytes, which must stay equal to Link::kWireSize.
  return concat({{port, state}, uidBytes(uid), {remotePort, users}});
}

// GoogleTest makes a new fixture for each test, so each one gets its own unit, with only the
// status family registered.
class StatusPackets : public ::testing::Test {
 protected:
  FactoryUnit unit_{registerStatusPackets};
};

TEST_F(StatusPackets, StatusRequestByteForByte) {
  // The packet has 4 + 8 + 8 + 1 = 21 bytes, and the length byte 0x12 is 18, three less than the
  // total. The second Uid is the unit's own, filled in as source without being passed.
  EXPECT_EQ(StatusRequestZor(kOwn).toBytes(),
            concat({{0x60, 0x60, 0x12, 0x46}, uidBytes(kOwn), uidBytes(kOwn), {0x00}}));
  std::ostringstream out;
  StatusRequestZor(kManagement).print(out, 15);
  EXPECT_EQ(out.str(),
            " StatusRequest   : Header[0x60:0x60:18:0x46] Dest[0x00:0x00:0x00:000007:0x70:0x00] "
            "Src[0x01:0x1A:0x0E:000001:0x20:0x10] Info: None\n");
  // With the header bit alone the Uids and the information part drop out, but the line end stays.
  std::ostringstream headerOnly;
  StatusRequestZor(kManagement).print(headerOnly, PacketPrintMask::HEADER);
  EXPECT_EQ(headerOnly.str(), " StatusRequest   : Header[0x60:0x60:18:0x46]\n");
}

TEST_F(StatusPackets, ReportOfThreeLinksIs56BytesInTheLongForm) {
  DynamicDB& db = unit_.db();
  // The links are added as 130, 3, 5 but expected as 3, 5, 130: the list comes in port order, not
  // in order of insertion.
  db.addConnectedCip(130, 1, kPod);
  db.addConnectedKiv(3, 1, kStation);
  db.addConnectedZor(5, 140, kOtherSwitch);
  db.setLinkCount(130, 2);
  // Only port 130 is changed, so its record alone shows state 1 and count 2, while the others keep
  // 0 for both.
  db.setLinkState(130, USED);
  ZorReportNetZor report(kManagement, db.getLinkList());
  // Three links give 20 + 3 * 12 = 56 bytes. In the long form the third byte is 0xFF and the first
  // two hold the length, again three less than the total: 53, or 0x35.
  EXPECT_EQ(report.toBytes(), concat({{0x00, 0x35, 0xFF, 0x4C},
                                      uidBytes(kManagement),
                                      uidBytes(kOwn),
                                      record(3, 0, kStation, 1, 0),
                                      record(5, 0, kOtherSwitch, 140, 0),
                                      record(130, 1, kPod, 1, 2)}));
  // An empty list still makes a valid report of 20 bytes, with length 17, or 0x11.
  EXPECT_EQ(ZorReportNetZor(kManagement, {}).toBytes(),
            concat({{0x00, 0x11, 0xFF, 0x4C}, uidBytes(kManagement), uidBytes(kOwn)}));
}

TEST_F(StatusPackets, ReportPrintsItsLinksUnderTheInformationBit) {
  unit_.db().addConnectedKiv(3, 1, kStation);
  ZorReportNetZor report(kManagement, unit_.db().getLinkList());
  std::ostringstream info;
  report.print(info, PacketPrintMask::INFO);
  // rfind from position 0 tests for a prefix, so the rest of the link's text may change without
  // failing this test.
  EXPECT_EQ(info.str().rfind(" ZorReportNet :  Info: 1 Links-> \n0x03<->0x01 UNUSED C<0>", 0), 0u)
      << info.str();
  std::ostringstream header;
  report.print(header, PacketPrintMask::HEADER);
  // One link makes 32 bytes, hence length 29, or 0x1D. No line end is expected, unlike in a
  // StatusRequest print.
  EXPECT_EQ(header.str(), " ZorReportNet : Header[0x00:0x1D:255:0x4C]");
}

TEST_F(StatusPackets, OnlyTheManagementApplicationAndTheSnmpAgentAreAnswered) {
  unit_.db().addConnectedKiv(3, 1, kStation);
  unit_.db().addConnectedCip(130, 1, kPod);
  struct Case {
    Uid asker;
    PortNumber port;
    bool answered;
  } cases[] = {
      {kManagement, kTcpPort, true}, {kSnmp, kSnmpPort, true},
      {kStation, 3, false},          {kPod, 130, false},
      {kOtherSwitch, 5, false},
  };
  for (const Case& c : cases) {
    // Cleared for each asker, so that the count below covers this one request only.
    unit_.sent.clear();
    unit_.receive(uidPacket(0x46, kOwn, c.asker, 21), c.port);
    std::vector<Bytes> sent = unit_.sent.sentOn(c.port);
    EXPECT_EQ(unit_.sent.count(), c.answered ? 1u : 0u) << c.asker;
    // The size test guards sent[0]: a missing answer is reported by the count above instead of
    // being read out of range.
    if (c.answered && sent.size() == 1) {
      // Two links give 20 + 24 = 44 bytes and length 41, or 0x29.
      EXPECT_EQ(sent[0], concat({{0x00, 0x29, 0xFF, 0x4C},
                                 uidBytes(c.asker),
                                 uidBytes(kOwn),
                                 record(3, 0, kStation, 1, 0),
                                 record(130, 0, kPod, 1, 0)}));
    }
  }
}

// Tests both sides of the limit: 81 links send nothing, 80 send one packet.
TEST_F(StatusPackets, NoReportOfMoreThan80Links) {
  std::vector<std::unique_ptr<Link>> links;
  for (int i = 0; i < 81; ++i) links.push_back(std::make_unique<Link>());
  StatusSends::instance().sendZorReportNet(kTcpPort, kManagement, std::move(links));
  EXPECT_EQ(unit_.sent.count(), 0u);
  // The vector was moved from, so it is cleared to a known empty state before it is filled again.
  links.clear();
  for (int i = 0; i < 80; ++i) links.push_back(std::make_unique<Link>());
  StatusSends::instance().sendZorReportNet(kTcpPort, kManagement, std::move(links));
  ASSERT_EQ(unit_.sent.count(), 1u);
  // 20 + 80 * 12 = 980. The ASSERT above ends the test before this index if nothing was sent.
  EXPECT_EQ(unit_.sent.sentOn(kTcpPort)[0].size(), 980u);
}

}  // namespace
}  // namespace status_packets_test
