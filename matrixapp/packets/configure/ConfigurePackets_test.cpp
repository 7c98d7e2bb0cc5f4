// Configure GET NAME / GET UID and the ConfigureName RESPONSE: wire forms
// byte for byte, prints, the switch's answers and the names that reach
// discovery.
#include "matrixapp/packets/configure/ConfigurePackets.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/configure/Configure.h"
#include "matrixapp/packets/configure/ConfigureName.h"
#include "matrixapp/packets/configure/ConfigureUid.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/RecordingReports.h"

namespace configure_packets_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
const Uid kOtherSwitch(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x09, 0x20, 0x10);

// The length byte is the packet size less 3: 4 header bytes, two Uids of 8, action and purpose
// make 22, hence 19.
Bytes configure(const Uid& destination, const Uid& source, uint8_t action, uint8_t purpose) {
  return concat(
      {{0x60, 0x60, 19, 0xC0}, uidBytes(destination), uidBytes(source), {action, purpose}});
}

// 51 bytes in all, hence 48; the 2 is the RESPONSE action and the name field fills the last 30
// bytes.
Bytes nameResponse(const Uid& destination, const Uid& source, const char* name) {
  return concat(
      {{0x60, 0x60, 48, 0xC1}, uidBytes(destination), uidBytes(source), {2}, nameBytes(name)});
}

std::string printed(const Packet& packet, uint32_t mask = PacketPrintMask::INFO) {
  std::ostringstream out;
  packet.print(out, mask);
  return out.str();
}

class ConfigurePackets : public ::testing::Test {
 protected:
  FactoryUnit unit_{registerConfigurePackets};
  RecordingReports reports_;
  // Declared after reports_, so it is destroyed first and does not outlive the object it points
  // to.
  ScopedInstall<DeviceReports> installedReports_{&reports_};
};

TEST_F(ConfigurePackets, WireFormsAndPrints) {
  EXPECT_EQ(ConfigureZor(kStation, GET, Configure::NAME).toBytes(),
            configure(kStation, kOwn, 1, 1));
  EXPECT_EQ(ConfigureNameZor(kManagement, RESPONSE, WideName("zor7")).toBytes(),
            nameResponse(kManagement, kOwn, "zor7"));
  // The unit's Uid appears twice, as the packet's source and as its content; 29 bytes give the
  // length 26.
  EXPECT_EQ(
      ConfigureUidZor(kManagement, RESPONSE, kOwn).toBytes(),
      concat({{0x60, 0x60, 26, 0xC3}, uidBytes(kManagement), uidBytes(kOwn), {2}, uidBytes(kOwn)}));

  EXPECT_EQ(printed(ConfigureZor(kStation, GET, Configure::NAME)),
            " Configure       :  Info: Action[GET] Purpose[NAME]\n");
  // Action 3 has a name only for ConfigureNet and purpose 7 is not in the table, so both brackets
  // stay empty.
  EXPECT_EQ(printed(ConfigureZor(kStation, 3, 7)),
            " Configure       :  Info: Action[] Purpose[]\n");
  EXPECT_EQ(printed(ConfigureNameZor(kManagement, RESPONSE, WideName("zor7"))),
            " ConfigureName:  Info: Action[RESPONSE] Name[zor7]\n");
  EXPECT_EQ(printed(ConfigureUidZor(kManagement, RESPONSE, kOwn)),
            " ConfigureUid       :  Info: Action[RESPONSE] Uid[0x01:0x1A:0x0E:000001:0x20:0x10]");
  // Without the information bit the action part is left out, but a mask other than 0 still ends
  // the line.
  EXPECT_EQ(printed(ConfigureZor(kStation, GET, Configure::UID), PacketPrintMask::HEADER),
            " Configure       : Header[0x60:0x60:19:0xC0]\n");
  EXPECT_EQ(printed(ConfigureZor(kStation, GET, Configure::UID), 0), "");
}

TEST_F(ConfigurePackets, GetNameAndGetUidAreAnsweredAboutTheSwitch) {
  unit_.receive(configure(kOwn, kManagement, GET, Configure::UID), kTcpPort);
  unit_.receive(configure(kOwn, kManagement, GET, Configure::NAME), kTcpPort);
  EXPECT_EQ(
      unit_.sent.sentOn(kTcpPort),
      (std::vector<Bytes>{
          concat(
              {{0x60, 0x60, 26, 0xC3}, uidBytes(kManagement), uidBytes(kOwn), {2}, uidBytes(kOwn)}),
          nameResponse(kManagement, kOwn, "switch")}));
  // Cleared so that the count below covers just the two requests that follow, neither of which the
  // plain Configure packet answers.
  unit_.sent.clear();
  unit_.receive(configure(kOwn, kManagement, SET, Configure::NAME), kTcpPort);
  unit_.receive(configure(kOwn, kManagement, GET, Configure::DATE_TIME), kTcpPort);
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(ConfigurePackets, NameResponsesOfConnectedDevicesReachDiscovery) {
  DynamicDB& db = unit_.db();
  // The devices must be known as connected before their names arrive, since nameReported() drops
  // others. Each name below comes in on the port its device was added with, and that port shows up
  // in the report.
  db.addConnectedKiv(3, 1, kStation);
  db.addConnectedCip(130, 1, kPod);
  db.addConnectedZor(5, 140, kOtherSwitch);
  unit_.receive(nameResponse(kOwn, kStation, "desk"), 3);
  unit_.receive(nameResponse(kOwn, kPod, "web01"), 130);
  unit_.receive(nameResponse(kOwn, kOtherSwitch, "zor9"), 5);
  // Differs from kStation in one byte and is not connected, so it shows that a fitting family
  // alone is not enough for a report.
  const Uid unknownStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x04, 0x40, 0x10);
  unit_.receive(nameResponse(kOwn, unknownStation, "ghost"), 4);
  EXPECT_EQ(reports_.lines,
            (std::vector<std::string>{"kiv name 3 desk", "cip name 130 web01", "zor name 5 zor9"}));
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(ConfigurePackets, NameResponseFromAnotherFamilyIsRefused) {
  // Built and processed directly, because the test needs the return value of process().
  ConfigureNameZor fromManagement(nameResponse(kOwn, kManagement, "rur").data(), 51);
  fromManagement.setPort(kTcpPort);
  // DIAG_IF writes the line only while its switch is on.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(fromManagement.process(), 0);
  const std::string output = ::testing::internal::GetCapturedStdout();
  // Debug is shared by the whole process, so the switch is taken back before the checks and later
  // tests start without it.
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_NE(output.find(" ConfigureNameZor.process() :Unknown Device type "), std::string::npos);
  EXPECT_TRUE(reports_.lines.empty());
}

}  // namespace
}  // namespace configure_packets_test
