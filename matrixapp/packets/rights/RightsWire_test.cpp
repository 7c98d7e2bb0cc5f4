// The rights, hotkey, user-data and server-list packets on the wire, byte
// for byte as their layouts give them, and read back from received bytes
// (short packets read without passing their end).
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/rights/DatabaseDeleteServers.h"
#include "matrixapp/packets/rights/DatabaseDeleteServersNet.h"
#include "matrixapp/packets/rights/DatabaseHotkeys.h"
#include "matrixapp/packets/rights/DatabaseRights.h"
#include "matrixapp/packets/rights/DatabaseRightsNet.h"
#include "matrixapp/packets/rights/DatabaseServerList.h"
#include "matrixapp/packets/rights/DatabaseServerListNet.h"
#include "matrixapp/packets/rights/DatabaseUserData.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace rights_wire_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
// The two pods differ in the sixth byte alone, so kPodLow sorts before kPodHigh. The tests give
// them out of order to show where sorting happens.
const Uid kPodLow(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x10, 0x10);
const Uid kPodHigh(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x02, 0x10, 0x10);

Bytes wire(const Packet& packet) {
  // The packet states its own size and fills a buffer of just that length, so comparing the result
  // also checks getSize.
  Bytes out(packet.getSize());
  packet.byteize(out.data());
  return out;
}

Bytes zeros(size_t count) { return Bytes(count, 0); }

class RightsWire : public ::testing::Test {
 protected:
  FactoryUnit unit_{};  // the unit's own Uid
};

TEST_F(RightsWire, RightsGoOutInAscendingUidOrderWithTheirCountAndFlag) {
  // kPodHigh is given first but must come out second, with its right 2 still beside it.
  const DatabaseRightsZor packet(kStation, WideName("alice"), true,
                                 RightsEntries::fromLists({kPodHigh, kPodLow}, {2, 4}));
  // 52 bytes before the entries and two entries of 10 make 72, less the three leading bytes 69.
  const Bytes expected = concat({{0x60, 0x60, 69, 0x66},
                                 uidBytes(kStation),
                                 uidBytes(kOwn),
                                 nameBytes("alice"),
                                 {1, 2},
                                 uidBytes(kPodLow),
                                 {4, 0},
                                 uidBytes(kPodHigh),
                                 {2, 0}});
  EXPECT_EQ(wire(packet), expected);
  Bytes received = expected;
  received[50] = 7;  // any non-zero flag is the last packet
  const DatabaseRightsZor back(received.data(), received.size());
  EXPECT_TRUE(back.last());
  EXPECT_EQ(back.rights(), packet.rights());
  EXPECT_EQ(back.user(), WideName("alice"));

  // The count byte still says 2, but 67 bytes hold just the first entry, which ends at byte 62;
  // the second would need 72.
  const DatabaseRightsZor cut(expected.data(), expected.size() - 5);
  EXPECT_EQ(cut.rights().size(), 1u) << "only whole entries are read";
}

TEST_F(RightsWire, RightsNetIsLongFormWithTheCountFromTheLength) {
  const DatabaseRightsNetZor packet(kStation, WideName("bob"),
                                    RightsEntries::fromLists({kPodHigh, kPodLow}, {1, 3}));
  // There is no flag or count: the entries follow the name at byte 50. The 70 bytes give a length
  // of 67, written as two bytes with the high one first.
  const Bytes expected = concat({{0, 67, 0xFF, 0x67},
                                 uidBytes(kStation),
                                 uidBytes(kOwn),
                                 nameBytes("bob"),
                                 uidBytes(kPodLow),
                                 {3, 0},
                                 uidBytes(kPodHigh),
                                 {1, 0}});
  EXPECT_EQ(wire(packet), expected);
  Bytes trailing = expected;
  // 21 bytes after the name hold two entries of 10, and the last byte is left over.
  trailing.push_back(0x55);  // a part entry is not read
  EXPECT_EQ(DatabaseRightsNetZor(trailing.data(), trailing.size()).rights(), packet.rights());
  // The length field still announces two entries while the received bytes end after the name. The
  // received size has to win, or the read would pass it.
  const DatabaseRightsNetZor empty(expected.data(), 50);
  EXPECT_TRUE(empty.rights().empty());
}

TEST_F(RightsWire, HotkeysAreAlways159BytesWithZerosAfterTheEntries) {
  const DatabaseHotkeysZor packet(kStation, WideName("alice"), 2, {kPodLow, kPodHigh}, {1, 12});
  // 51 bytes up to and including the count, then twelve slots of 9, make 159 and a length of 156.
  // The ten unused slots are zeros.
  const Bytes expected = concat({{0x60, 0x60, 156, 0x5F},
                                 uidBytes(kStation),
                                 uidBytes(kOwn),
                                 nameBytes("alice"),
                                 {2},
                                 uidBytes(kPodLow),
                                 {1},
                                 uidBytes(kPodHigh),
                                 {12},
                                 zeros(size_t{10} * 9)});
  EXPECT_EQ(wire(packet), expected);
  Bytes received = expected;
  received[50] = 40;  // a count above 12 reads 12 entries at most
  // The packet has room for just twelve slots, so a count of 40 must not be followed. The ten zero
  // slots are then read as entries too.
  const DatabaseHotkeysZor back(received.data(), received.size());
  EXPECT_EQ(back.servers().size(), 12u);
  EXPECT_EQ(back.hotkeys()[1], 12u);

  std::ostringstream text;
  // The name table ends at 12, so 13 prints as an empty name. The count must still appear.
  DatabaseHotkeysZor(kStation, WideName("a"), 1, {kPodLow}, {13})
      .print(text, PacketPrintMask::INFO);
  EXPECT_NE(text.str().find("NumHotkeys:[1]"), std::string::npos);
  EXPECT_EQ(text.str().find("Ctrl"), std::string::npos) << "code 13 has no name";
}

TEST_F(RightsWire, UserDataCarriesPurposeAndName) {
  const DatabaseUserDataZor packet(kStation, UserDataPurpose::GOT_HOTKEYS, WideName("alice"));
  // Purpose 6 stands at byte 20, ahead of the name, and the 51 bytes give a length of 48.
  const Bytes expected =
      concat({{0x60, 0x60, 48, 0x6C}, uidBytes(kStation), uidBytes(kOwn), {6}, nameBytes("alice")});
  EXPECT_EQ(wire(packet), expected);
  const DatabaseUserDataZor back(expected.data(), expected.size());
  EXPECT_EQ(back.purpose(), UserDataPurpose::GOT_HOTKEYS);
  EXPECT_EQ(back.user(), WideName("alice"));
  std::ostringstream text;
  back.print(text, PacketPrintMask::INFO);
  EXPECT_NE(text.str().find(" Info: Purpose[GOT_HOTKEYS] User[alice]"), std::string::npos);
}

TEST_F(RightsWire, DeleteServersShortAndLongForms) {
  // Two Uids of 8 bytes after the 20 header bytes make 36 and a length of 33. Destination and
  // source are the same Uid here.
  const Bytes shortExpected = concat({{0x60, 0x60, 33, 0x5E},
                                      uidBytes(kOwn),
                                      uidBytes(kOwn),
                                      uidBytes(kPodLow),
                                      uidBytes(kPodHigh)});
  EXPECT_EQ(wire(DatabaseDeleteServersZor(kOwn, {kPodLow, kPodHigh})), shortExpected);
  EXPECT_EQ(DatabaseDeleteServersZor(shortExpected.data(), shortExpected.size()).servers(),
            (std::vector<Uid>{kPodLow, kPodHigh}));
  // Thirty servers would need a length of 17 + 240 = 257, more than its single byte can hold. What
  // remains is the 20-byte header, not a shortened list.
  EXPECT_EQ(wire(DatabaseDeleteServersZor(kOwn, std::vector<Uid>(30, kPodLow))).size(), 20u)
      << "thirty servers give a packet with none";

  // High before low on purpose: these servers are a list and not a map, so nothing sorts them.
  const Bytes longExpected = concat({{0, 33, 0xFF, 0x6D},
                                     uidBytes(kStation),
                                     uidBytes(kOwn),
                                     uidBytes(kPodHigh),
                                     uidBytes(kPodLow)});
  EXPECT_EQ(wire(DatabaseDeleteServersNetZor(kStation, {kPodHigh, kPodLow})), longExpected)
      << "the given order is kept";
}

TEST_F(RightsWire, ServerListsShortPartsAndTheWholeList) {
  // Names and Uids belong together by position, so both must be filled in the same order.
  ServerEntries two;
  two.names = {WideName("pod one"), WideName("pod two")};
  two.uids = {kPodHigh, kPodLow};
  const Bytes entries =
      concat({nameBytes("pod one"), uidBytes(kPodHigh), nameBytes("pod two"), uidBytes(kPodLow)});
  // The short form has five slots whatever the count: 22 + 190 = 212 bytes, length 209. Two are
  // used and three are zeros.
  EXPECT_EQ(wire(DatabaseServerListZor(kStation, true, two)), concat({{0x60, 0x60, 209, 0x6A},
                                                                      uidBytes(kStation),
                                                                      uidBytes(kOwn),
                                                                      {1, 2},
                                                                      entries,
                                                                      zeros(size_t{3} * 38)}));
  // The long form ends with its last entry: 20 + 76 = 96 bytes, length 93, with no padding.
  EXPECT_EQ(wire(DatabaseServerListNetZor(kStation, two)),
            concat({{0, 93, 0xFF, 0x6B}, uidBytes(kStation), uidBytes(kOwn), entries}));
  // Given a source, the packet names that Uid as its sender instead of the unit's own.
  EXPECT_EQ(wire(DatabaseServerListNetZor(kStation, kPodLow, two)),
            concat({{0, 93, 0xFF, 0x6B}, uidBytes(kStation), uidBytes(kPodLow), entries}));

  const Bytes received = wire(DatabaseServerListZor(kStation, false, two));
  // The count says 2, but 80 bytes leave 58 after the first 22, enough for one entry of 38.
  const DatabaseServerListZor back(received.data(), 80);
  EXPECT_EQ(back.servers().size(), 1u) << "only whole entries within the received bytes";
  EXPECT_FALSE(back.last());
}

}  // namespace
}  // namespace rights_wire_test
