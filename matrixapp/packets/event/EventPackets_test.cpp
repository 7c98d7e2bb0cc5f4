// The event packets: wire forms byte for byte, received forms within their
// length, prints with their code names, and the sender facade's event
// operations (type by family, batches of five with the last flag).
#include "matrixapp/packets/event/EventPackets.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/event/EventDevice.h"
#include "matrixapp/packets/event/EventDeviceMultiple.h"
#include "matrixapp/packets/event/EventName.h"
#include "matrixapp/packets/event/EventPassword.h"
#include "matrixapp/packets/event/EventSends.h"
#include "matrixapp/packets/event/EventSwitch.h"
#include "matrixapp/packets/event/EventUser.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace event_packets_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
// Made from a family alone, so its other bytes are 0, as the printed form in the first test shows.
const Uid kManagement(DeviceFamily::MANAGEMENT);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
// The seventh byte is the family, 0x10 here and 0x40 for the station above. The three bytes before
// it print as one group, 000123.
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);

// Mask 15 prints header, Uids and info together; tests of one part pass only that part's bit.
std::string printed(const Packet& packet, uint32_t mask = 15) {
  std::ostringstream out;
  packet.print(out, mask);
  return out.str();
}

// Pods 1..n, named "pod1".."podn".
std::vector<CipEntry> pods(int n) {
  std::vector<CipEntry> list;
  // The number is cut to one byte in the Uid, so a list longer than 256 repeats Uids (pods 1 and
  // 257 share one) while the names stay distinct.
  for (int i = 1; i <= n; ++i)
    list.push_back({Uid(0x02, 0x1A, 0x0E, 0x00, 0x00, uint8_t(i), 0x10, 0x10),
                    WideName("pod" + std::to_string(i))});
  return list;
}

class EventPackets : public ::testing::Test {
 protected:
  // Registering the event commands lets receive build the event classes. The framework makes a new
  // fixture, and so a new unit, for each test.
  FactoryUnit unit_{registerEventPackets};
};

TEST_F(EventPackets, DeviceEventIs61BytesWithBothPorts) {
  EventDeviceZor event(kManagement, EventDevice::CIP_ON, kPod, WideName("web01"), 0x82, 1);
  // The expected bytes are put together field by field rather than taken from the class, so a
  // wrong offset shows up. The third byte is the packet size less 3.
  const Bytes wire = concat({{0x60, 0x60, 58, 0x91},
                             uidBytes(kManagement),
                             uidBytes(kOwn),
                             {17},
                             uidBytes(kPod),
                             nameBytes("web01"),
                             {0x82, 0x01}});
  EXPECT_EQ(event.toBytes(), wire);
  EXPECT_EQ(printed(event),
            " EventDevice    : Header[0x60:0x60:58:0x91] Dest[0x00:0x00:0x00:000000:0x70:0x00] "
            "Src[0x01:0x1A:0x0E:000001:0x20:0x10] Info: Type[CIP ON]\n"
            " Device[0x02:0x1A:0x0E:000123:0x10:0x10] Name[web01] Local 0x[82] Remote 0x[1]\n");

  // Parsing the same bytes must give back the values the packet was built from, which covers the
  // reading offsets as well.
  EventDeviceZor received(wire.data(), wire.size());
  EXPECT_EQ(received.eventType(), 17u);
  EXPECT_EQ(received.device(), kPod);
  EXPECT_EQ(received.name(), WideName("web01"));
  EXPECT_EQ(received.localPort(), 0x82);
  EXPECT_EQ(received.remotePort(), 1);
}

TEST_F(EventPackets, DeviceEventOfTheShortFormHasNoPorts) {
  Bytes wire = EventDeviceZor(kOwn, EventDevice::CIP_ON, kPod, WideName("a"), 0x82, 1).toBytes();
  wire.resize(EventDevice::kShortSize);
  // Cutting the bytes is not enough, because the constructor goes by this length byte. With 58
  // left in place the packet would still count as the 61-byte form.
  wire[2] = EventDevice::kShortSize - 3;
  EventDeviceZor received(wire.data(), wire.size());
  EXPECT_EQ(received.localPort(), 0);
  EXPECT_EQ(received.remotePort(), 0);
  EXPECT_EQ(received.getSize(), EventDevice::kShortSize);
  // Writing it again must give the 59 bytes back, with no port bytes added and the length byte
  // still 56.
  EXPECT_EQ(received.toBytes(), wire);
  // Cut anywhere, a received event reads its missing bytes as 0.
  for (size_t size = 4; size <= wire.size(); ++size) {
    EventDeviceZor cut(wire.data(), size);
    // The type is at index 20, so 21 bytes is the smallest size that holds it; anything shorter
    // reads type 0.
    EXPECT_EQ(cut.eventType(), size > 20 ? 17u : 0u);
  }
}

// In each case the third byte is the total size less 3, for example 127 - 3 = 124 for the name
// event.
TEST_F(EventPackets, EveryEventClassByteForByte) {
  EXPECT_EQ(EventUserZor(kManagement, 1, WideName("ann"), kStation, WideName("desk")).toBytes(),
            concat({{0x60, 0x60, 86, 0x90},
                    uidBytes(kManagement),
                    uidBytes(kOwn),
                    {1},
                    nameBytes("ann"),
                    uidBytes(kStation),
                    nameBytes("desk")}));
  EXPECT_EQ(EventNameZor(kStation, EventName::NAME_UPDATED, kPod, WideName("old"), WideName("new"),
                         kStation, WideName("bob"))
                .toBytes(),
            concat({{0x60, 0x60, 124, 0x92},
                    uidBytes(kStation),
                    uidBytes(kOwn),
                    {35},
                    uidBytes(kPod),
                    nameBytes("old"),
                    nameBytes("new"),
                    uidBytes(kStation),
                    nameBytes("bob")}));
  EXPECT_EQ(EventPasswordZor(kManagement, 48, WideName("ann"), WideName("o1"), WideName("n2"),
                             kStation, WideName("adm"))
                .toBytes(),
            concat({{0x60, 0x60, 146, 0x93},
                    uidBytes(kManagement),
                    uidBytes(kOwn),
                    {48},
                    nameBytes("ann"),
                    nameBytes("o1"),
                    nameBytes("n2"),
                    uidBytes(kStation),
                    nameBytes("adm")}));
  EventSwitch::VcmSettings vcm{};
  // Each byte gets its own value, so a swapped or shifted setting would fail the comparison.
  for (size_t i = 0; i < vcm.size(); ++i) vcm[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(EventSwitchZor(kManagement, 65, kPod, WideName("cip"), kStation, WideName(), 224, vcm)
                .toBytes(),
            concat({{0x60, 0x60, 115, 0x95},
                    uidBytes(kManagement),
                    uidBytes(kOwn),
                    {65},
                    uidBytes(kPod),
                    nameBytes("cip"),
                    uidBytes(kStation),
                    nameBytes(""),
                    {224},
                    Bytes(vcm.begin(), vcm.end())}));
  const std::vector<CipEntry> two = pods(2);
  Bytes multiple = concat({{0x60, 0x60, 210, 0x96},
                           uidBytes(kStation),
                           uidBytes(kOwn),
                           {17, 1, 2},
                           nameBytes("pod1"),
                           uidBytes(two[0].uid),
                           nameBytes("pod2"),
                           uidBytes(two[1].uid)});
  // Two entries end at 23 + 2 * 38 = 99, and the 114 bytes of the three unused slots must be 0.
  multiple.resize(EventDeviceMultiple::kSize, 0);
  EXPECT_EQ(EventDeviceMultipleZor(kStation, 17, true, two).toBytes(), multiple);
}

TEST_F(EventPackets, MultipleEventReadsNoMoreEntriesThanItHolds) {
  const Bytes full = EventDeviceMultipleZor(kStation, 18, false, pods(5)).toBytes();
  // Each case sets the packet size, the claimed count and the entries expected. A claim of 9 is
  // cut to 5, a claim of 3 is kept although five are there, and 60 bytes hold only 37 of the 38
  // that one entry needs, so none is read.
  struct Case {
    size_t size;
    uint8_t count;
    size_t entries;
  } cases[] = {{213, 5, 5},         {213, 9, 5},         {213, 3, 3},
               {23 + 2 * 38, 5, 2}, {23 + 38 - 1, 5, 0}, {22, 5, 0}};
  for (const Case& c : cases) {
    Bytes wire(full.begin(), full.begin() + c.size);
    // A 22-byte packet ends just before the count byte, so the write goes to byte 0 instead to
    // stay inside the buffer.
    wire[22 < c.size ? 22 : 0] = c.count;
    EventDeviceMultipleZor received(wire.data(), wire.size());
    EXPECT_EQ(received.entries().size(), c.entries) << c.size << " bytes, count " << int(c.count);
    if (!received.entries().empty()) {
      EXPECT_EQ(received.entries()[0].name, WideName("pod1"));
    }
  }
  EXPECT_FALSE(EventDeviceMultipleZor(full.data(), full.size()).isLast());
}

TEST_F(EventPackets, PrintsNameTheirCodesAndNeverAPassword) {
  const uint32_t info = PacketPrintMask::INFO;
  // The prefix is printed even when only INFO is set; its closing space and the leading space of
  // the info text make the two spaces.
  EXPECT_EQ(printed(EventNameZor(kStation, EventName::NEW_USER, kPod, WideName("a"), WideName("b"),
                                 kStation, WideName("c")),
                    info),
            " EventName      :  Info: Type[NEW_USER] Device[0x02:0x1A:0x0E:000123:0x10:0x10] "
            "OldName[a] NewName[b] Kiv[0x01:0x1A:0x0E:000003:0x40:0x10] ChangedBy[c]\n");
  // Printed with the default mask, so the passwords must stay out even when header, Uids and info
  // are all on.
  const std::string password =
      printed(EventPasswordZor(kManagement, 48, WideName("ann"), WideName("secret1"),
                               WideName("secret2"), kStation, WideName("adm")));
  EXPECT_NE(password.find(" Info: Type[PASSWORD] User[ann] Kiv[0x01:0x1A:0x0E:000003:0x40:0x10] "
                          "ChangedBy[adm]\n"),
            std::string::npos)
      << password;
  // Both passwords contain this word, so one search covers the old and the new.
  EXPECT_EQ(password.find("secret"), std::string::npos);
  // 78 is the last switch type with a name, and 229 is one past the last result, 228, so the first
  // prints a name and the second nothing.
  EXPECT_EQ(printed(EventSwitchZor(kManagement, 78, kPod, WideName("cip"), kStation, WideName("u"),
                                   229, {}),
                    info),
            " EventSwitch     :  Info: Type[USER VIEW] Cip[0x02:0x1A:0x0E:000123:0x10:0x10] "
            "CipName[cip] Kiv[0x01:0x1A:0x0E:000003:0x40:0x10] User[u] Result[] VcmSettings[]\n");
  // User types have names for 1 to 9 only, so 98 leaves the brackets empty.
  EXPECT_EQ(
      printed(EventUserZor(kManagement, 98, WideName("snmpUser"), kStation, WideName("admin")),
              info),
      " EventUser      :  Info: Type[] User[snmpUser] Kiv[0x01:0x1A:0x0E:000003:0x40:0x10] "
      "KivName[admin]\n");
  EXPECT_EQ(printed(EventDeviceMultipleZor(kStation, 28, false, pods(1)), info),
            " EventDeviceMultiple :  Info: Type[] IsLastPkt[FALSE] ThisPkt[1] Servers->\n"
            " Uid[0x02:0x1A:0x0E:000001:0x10:0x10] Name[pod1]\n");
  // Without INFO the print stops before the entry list and writes no line break either.
  EXPECT_EQ(printed(EventDeviceMultipleZor(kStation, 17, true, {}), PacketPrintMask::HEADER),
            " EventDeviceMultiple : Header[0x60:0x60:210:0x96]");
  // The first 38 characters are exactly the first line with its line break; the device line after
  // it is not compared.
  EXPECT_EQ(printed(EventDeviceZor(kManagement, EventDevice::CONFIG, kPod, WideName(), 0, 0), info)
                .substr(0, 38),
            " EventDevice    :  Info: Type[CONFIG]\n");
  // Mask 0 gives no output at all, not even the prefix or a line break.
  EXPECT_EQ(printed(EventUserZor(kManagement, 1, WideName(), kStation, WideName()), 0), "");
}

TEST_F(EventPackets, DeviceEventTypeFollowsTheFamilyOfTheDevice) {
  // Families 0x10 and 0x11 share the CIP types. In the families tested both ways, the OFF type is
  // the ON type plus 1, and the last two families have no event type.
  struct Case {
    uint8_t family;
    bool on;
    int type;  // 0: nothing sent
  } cases[] = {{0x10, true, 17},  {0x10, false, 18}, {0x11, true, 17},  {0x20, true, 19},
               {0x20, false, 20}, {0x30, true, 23},  {0x30, false, 24}, {0x40, true, 21},
               {0x40, false, 22}, {0x50, true, 25},  {0x50, false, 26}, {0x77, true, 0},
               {0x70, true, 0}};
  for (const Case& c : cases) {
    // The unit collects what is sent, so without this the packets of earlier cases would be
    // counted again.
    unit_.sent.clear();
    const Uid device(0x02, 0x1A, 0x0E, 0x00, 0x00, 0x07, c.family, 0x10);
    EventSends::instance().sendDeviceEventdeviceName(kEventPort, kManagement, device, WideName("d"),
                                                     c.on, 3, 1);
    const std::vector<Bytes> sent = unit_.sent.sentOn(kEventPort);
    if (c.type == 0) {
      EXPECT_TRUE(sent.empty()) << "family " << int(c.family);
      continue;
    }
    // ASSERT leaves the test on failure, which protects the indexing of sent[0] below.
    ASSERT_EQ(sent.size(), 1u) << "family " << int(c.family);
    EXPECT_EQ(sent[0][20], c.type) << "family " << int(c.family);
    EXPECT_EQ(sent[0].size(), 61u);
  }
}

TEST_F(EventPackets, PodListsGoInPacketsOfFiveWithTheLastFlagOnTheFinalOne) {
  EventSends& sender = EventSends::instance();
  // Ten pods fill two packets exactly: the flag goes on the second, and no empty third packet
  // follows to carry it.
  sender.sendMultipleCipEvent(5, kStation, true, pods(10), true);
  std::vector<Bytes> sent = unit_.sent.sentOn(5);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ((Bytes{sent[0][20], sent[0][21], sent[0][22]}), (Bytes{17, 0, 5}));
  EXPECT_EQ((Bytes{sent[1][20], sent[1][21], sent[1][22]}), (Bytes{17, 1, 5}));

  unit_.sent.clear();
  // Eleven pods split into 5, 5 and 1. With the final argument false no packet carries the flag,
  // not even the last, so a caller can continue the list in a later call.
  sender.sendMultipleCipEvent(5, kStation, false, pods(11), false);
  sent = unit_.sent.sentOn(5);
  ASSERT_EQ(sent.size(), 3u);
  for (const Bytes& packet : sent) EXPECT_EQ(packet[21], 0);
  EXPECT_EQ(sent[2][20], 18);
  EXPECT_EQ(sent[2][22], 1);

  unit_.sent.clear();
  // Neither an empty list nor one of 1025 pods sends anything. The test does not show where
  // between 11 and 1025 the limit lies.
  sender.sendMultipleCipEvent(5, kStation, true, {}, true);
  sender.sendMultipleCipEvent(5, kStation, true, pods(1025), true);
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(EventPackets, NameChangeEventIsSentUnprinted) {
  // The receive test below gets its packet prints with this same switch, so a missing label here
  // means the send itself does not print.
  Debug::instance().addSwitch(PAXON_LEVEL2);
  ::testing::internal::CaptureStdout();
  EventSends::instance().sendNameChangedEvent(4, kStation, kPod, WideName("old"), WideName("new"),
                                              kStation);
  const std::string output = ::testing::internal::GetCapturedStdout();
  // Debug is one shared instance, so a switch left on would carry over into later tests.
  Debug::instance().removeSwitch(PAXON_LEVEL2);
  EXPECT_EQ(output.find("EventName"), std::string::npos) << output;
  const std::vector<Bytes> sent = unit_.sent.sentOn(4);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][20], 35);
  // Bytes 97 to the end are the name of the user who made the change. The call passes none, so a
  // blank name is expected.
  EXPECT_EQ(Bytes(sent[0].begin() + 97, sent[0].end()), nameBytes(""));
}

TEST_F(EventPackets, ReceivedUserPasswordAndSwitchEventsAreOnlyPrinted) {
  Debug::instance().addSwitch(PAXON_LEVEL2);
  ::testing::internal::CaptureStdout();
  // The packets are built and turned to bytes first, then received on port 3, so they pass through
  // the registered builders as arriving data would.
  for (const Bytes& event :
       {EventUserZor(kOwn, 1, WideName("ann"), kStation, WideName("desk")).toBytes(),
        EventPasswordZor(kOwn, 48, WideName("ann"), WideName("o"), WideName("n"), kStation,
                         WideName("adm"))
            .toBytes(),
        EventSwitchZor(kOwn, 65, kPod, WideName("cip"), kStation, WideName("ann"), 224, {})
            .toBytes()})
    unit_.receive(event, 3);
  const std::string output = ::testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(PAXON_LEVEL2);
  // Handling these events must not make the unit send anything, neither an answer nor a forwarded
  // copy.
  EXPECT_EQ(unit_.sent.count(), 0u);
  // The spaces before the colon differ between the classes and are part of the match.
  for (const char* label : {" EventUser      : ", " EventPassword      : ", " EventSwitch     : "})
    EXPECT_NE(output.find(label), std::string::npos) << label << " in\n" << output;
}

}  // namespace
}  // namespace event_packets_test
