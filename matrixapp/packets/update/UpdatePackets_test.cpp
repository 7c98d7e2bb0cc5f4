// Update control and transfer packets: wire forms byte for byte, parsing
// within the received bytes, and the prints.
#include "matrixapp/packets/update/UpdatePackets.h"

#include <gtest/gtest.h>

#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateResultNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/TransferException.h"
#include "matrixapp/packets/update/TransferExceptionUid.h"
#include "matrixapp/packets/update/TransferRequest.h"
#include "matrixapp/packets/update/TransferRequestUid.h"
#include "matrixapp/packets/update/TransferSend.h"
#include "matrixapp/packets/update/TransferSendUid.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace update_packets_test {
namespace {

// The built packets are never given a source, yet the expected wires put this Uid right after the
// destination, so the tests expect the unit's own Uid to be filled in.
const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);

// A mask replaces the default instead of adding to it: HEADER alone leaves the Info part out, and
// 0 yields an empty string.
std::string printed(const Packet& packet, uint32_t mask = PacketPrintMask::INFO) {
  std::ostringstream out;
  packet.print(out, mask);
  return out.str();
}

// Every test gets a newly built unit that knows the update family.
class UpdatePackets : public ::testing::Test {
 protected:
  FactoryUnit unit_{registerUpdatePackets};
};

TEST_F(UpdatePackets, ControlPacketsFromFieldsByteForByte) {
  struct Case {
    const char* what;
    Bytes wire;
    Bytes expected;
  };
  // The length byte is the total size minus 3 in both header forms: the status response has 4
  // header bytes, 16 of Uids and 3 of fields, 23 in all, and carries 20. In the 0x00 form it
  // stands in byte 1, otherwise in byte 2. A result packet built as all OK drops the entries it is
  // given: {kPod, 7} leaves no trace and the size stays at 21 bytes, whereas a failed one adds 9
  // bytes per device.
  const Case cases[] = {
      {"status response", SoftwareUpdateStatusZor(kManagement, RESPONSE, 99, 131).toBytes(),
       concat({{0x60, 0x60, 20, 0x44}, uidBytes(kManagement), uidBytes(kOwn), {2, 99, 131}})},
      {"upgrade result", SoftwareUpgradeZor(kManagement, 1, kStation).toBytes(),
       concat({{0x60, 0x60, 26, 0x4D},
               uidBytes(kManagement),
               uidBytes(kOwn),
               {1},
               uidBytes(kStation)})},
      {"list reply", SoftwareUpdateMultipleNetZor(kManagement, 151, true).toBytes(),
       concat({{0x00, 19, 0xFF, 0x4E}, uidBytes(kManagement), uidBytes(kOwn), {151, 1}})},
      {"list of two",
       SoftwareUpdateMultipleNetZor(kManagement, 149, false, {kPod, kStation}).toBytes(),
       concat({{0x00, 35, 0xFF, 0x4E},
               uidBytes(kManagement),
               uidBytes(kOwn),
               {149, 0},
               uidBytes(kPod),
               uidBytes(kStation)})},
      {"results all OK", SoftwareUpdateResultNetZor(kManagement, true, {{kPod, 7}}).toBytes(),
       concat({{0x00, 18, 0xFF, 0x4F}, uidBytes(kManagement), uidBytes(kOwn), {1}})},
      {"results failed", SoftwareUpdateResultNetZor(kManagement, false, {{kPod, 113}}).toBytes(),
       concat({{0x00, 27, 0xFF, 0x4F},
               uidBytes(kManagement),
               uidBytes(kOwn),
               {0},
               uidBytes(kPod),
               {113}})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.wire, c.expected) << c.what;
}

// Both lists drop what exceeds 255 entries instead of failing. A result entry takes 9 bytes, 8 for
// the Uid and 1 for the fail code, after 21 fixed bytes (header 4, Uids 16, flag 1), so 300
// entries end up as 21 + 2295 = 2316 bytes.
TEST_F(UpdatePackets, ListsAreCappedAt255) {
  const std::vector<Uid> many(300, kPod);
  EXPECT_EQ(SoftwareUpdateMultipleNetZor(kManagement, 149, true, many).devices().size(), 255u);
  const std::vector<SoftwareUpdateResultNet::Entry> entries(300, {kPod, 8});
  EXPECT_EQ(SoftwareUpdateResultNetZor(kManagement, false, entries).getSize(), 21u + 9 * 255);
}

TEST_F(UpdatePackets, ListsAreReadAsFarAsWholeEntriesWereReceived) {
  // The length byte stays 0 in all these list packets, so the device count has to come from the
  // number of bytes received, not from the header.
  const Bytes header = concat({{0x00, 0, 0xFF, 0x4E}, uidBytes(kOwn), uidBytes(kManagement)});
  struct Case {
    size_t size;
    size_t devices;
  };
  // Devices start at offset 22 and take 8 bytes each. 29 bytes leave 7, which is no whole Uid; 30
  // give the first device and 38 both.
  for (const Case& c : {Case{22, 0}, Case{29, 0}, Case{30, 1}, Case{38, 2}}) {
    Bytes wire = concat({header, {149, 0}, uidBytes(kPod), uidBytes(kStation)});
    wire.resize(c.size);
    SoftwareUpdateMultipleNetZor packet(wire.data(), wire.size());
    EXPECT_EQ(packet.devices().size(), c.devices) << c.size;
    EXPECT_EQ(packet.purpose(), 149);
  }
  // 21 bytes: the purpose at offset 20 is the last one present, so the type at 21 has to be
  // defaulted without reading past the end.
  const Bytes cut = concat({header, {152}});
  SoftwareUpdateMultipleNetZor shortOne(cut.data(), cut.size());
  EXPECT_EQ(shortOne.purpose(), 152);
  EXPECT_FALSE(shortOne.parallel()) << "the missing type byte reads as 0";
  EXPECT_TRUE(shortOne.devices().empty());

  // 40 bytes arrive although the header's 36 stands for 39. After the 21 fixed bytes, 19 remain:
  // two entries of 9 and one stray byte that must not start a third. Unlike the building
  // constructor, the parsing one keeps entries even when the flag says OK.
  const Bytes results = concat({{0x00, 36, 0xFF, 0x4F},
                                uidBytes(kManagement),
                                uidBytes(kOwn),
                                {1},
                                uidBytes(kPod),
                                {5},
                                uidBytes(kStation),
                                {114},
                                {0xAA}});
  SoftwareUpdateResultNetZor read(results.data(), results.size());
  EXPECT_TRUE(read.allOk());
  ASSERT_EQ(read.entries().size(), 2u) << "read whatever the flag";
  EXPECT_EQ(read.entries()[1].device, kStation);
  EXPECT_EQ(read.entries()[1].failCode, 114);
  // 12 bytes end after the first Uid, before the flag and the entries, and parsing must still
  // yield an empty list.
  const Bytes tooShort = concat({{0x00, 14, 0xFF, 0x4F}, uidBytes(kManagement)});
  EXPECT_TRUE(SoftwareUpdateResultNetZor(tooShort.data(), tooShort.size()).entries().empty());
}

// The texts are compared exactly, including their uneven spacing: 144 reads REFUSE INVALID in the
// single upgrade but REFUSE_INVALID in the list form. An unknown purpose such as 77 prints an
// empty name, while an unknown fail code such as 99 prints NOT_DEFINED.
TEST_F(UpdatePackets, ControlPacketPrints) {
  // Port 0 selects the Total wording, any other port used here is named in hex: 0x83 is port 131.
  // The percentage stays decimal.
  EXPECT_EQ(printed(SoftwareUpdateStatusZor(kManagement, RESPONSE, 40, 0x83)),
            " SoftwareUpdateStatus :  Info: Action[RESPONSE] Update on Port 0x83 %[40]\n");
  EXPECT_EQ(printed(SoftwareUpdateStatusZor(kManagement, GET, 0, 0)),
            " SoftwareUpdateStatus :  Info: Action[GET] Total %[0]\n");
  EXPECT_EQ(printed(SoftwareUpdateStatusZor(kManagement, GET, 0, 0), PacketPrintMask::HEADER),
            " SoftwareUpdateStatus : Header[0x60:0x60:20:0x44]\n");
  EXPECT_EQ(
      printed(SoftwareUpgradeZor(kManagement, 144, kPod)),
      " SoftwareUpgrade :  Info: Purpose[REFUSE INVALID]UID[0x02:0x1A:0x0E:000123:0x10:0x10]\n");
  EXPECT_EQ(printed(SoftwareUpgradeZor(kManagement, 77, kPod)),
            " SoftwareUpgrade :  Info: Purpose[]UID[0x02:0x1A:0x0E:000123:0x10:0x10]\n");
  EXPECT_EQ(
      printed(SoftwareUpdateMultipleNetZor(kManagement, 144, true)),
      " SoftwareUpdateMultipleNet : \n Info: Purpose[REFUSE_INVALID] Update Type [PARALLEL] 0 "
      "Devices->\n");
  EXPECT_EQ(printed(SoftwareUpdateMultipleNetZor(kManagement, 149, false, {kPod})),
            " SoftwareUpdateMultipleNet : \n Info: Purpose[START UPGRADE] Update Type [SEQUENCE] 1 "
            "Devices->\n Device[1] Uid [0x02:0x1A:0x0E:000123:0x10:0x10]\n");
  EXPECT_EQ(printed(SoftwareUpdateResultNetZor(kManagement, true)),
            " SoftwareUpdateResultNet : \n Info: Result [ALL OK] 0 Devices\n");
  EXPECT_EQ(printed(SoftwareUpdateResultNetZor(kManagement, false, {{kPod, 34}, {kStation, 99}})),
            " SoftwareUpdateResultNet : \n Info: Result [FAIL] 2 Devices->\n Device[1] Uid "
            "[0x02:0x1A:0x0E:000123:0x10:0x10] FailCode [CIP_UPDATE_FAILED]\n Device[2] Uid "
            "[0x01:0x1A:0x0E:000003:0x40:0x10] FailCode [NOT_DEFINED]\n");
  // An empty mask suppresses even the packet's name, not just its details.
  EXPECT_EQ(printed(SoftwareUpgradeZor(kManagement, 0, kPod), 0), "");
}

TEST_F(UpdatePackets, ReceivedTransferSendTakesItsBlockFromTheData) {
  // The block field in bytes 5 and 6 is 0, but the data {3, 19, 0x01, 0x2C} carries its own number
  // in data bytes 2 and 3: 0x012C = 300. That number replaces the field, so writing the packet out
  // again gives 0x01, 0x2C in both places and the bytes differ from those received.
  const Bytes wire = {0x70, 0x70, 8, 0x06, 1, 0, 0, 3, 19, 0x01, 0x2C};
  TransferSendZor packet(wire.data(), wire.size());
  EXPECT_EQ(packet.transferType(), 1);
  EXPECT_EQ(packet.data().size(), 4u);
  EXPECT_EQ(packet.scpCode(), 19);
  EXPECT_EQ(packet.block(), 300);
  EXPECT_EQ(packet.toBytes(), (Bytes{0x70, 0x70, 8, 0x06, 1, 0x01, 0x2C, 3, 19, 0x01, 0x2C}));

  // Only the high byte of the number is there: 0x05 becomes 0x0500 = 1280, and the 9 in the block
  // field is overridden even so.
  const Bytes three = {0x70, 0x70, 7, 0x06, 2, 0, 9, 2, 19, 0x05};
  EXPECT_EQ(TransferSendZor(three.data(), three.size()).block(), 0x0500)
      << "a data byte 3 that is missing counts as 0";
  // The packet ends inside the block field, so there is no data at all. The code is then -1, a
  // value no received byte can have.
  const Bytes noData = {0x70, 0x70, 3, 0x06, 2, 0};
  TransferSendZor empty(noData.data(), noData.size());
  EXPECT_TRUE(empty.data().empty());
  EXPECT_EQ(empty.scpCode(), -1);

  // Here the data names block 7 and the field names 0x0102 = 258. The field wins, which is why
  // this form, unlike the short one, writes back exactly the bytes it was read from.
  Bytes withUid = concat({{0x70, 0x70, 24, 0xA6},
                          uidBytes(kOwn),
                          uidBytes(kPod),
                          {1, 0x01, 0x02},
                          {3, 18, 0x00, 0x07}});
  TransferSendUidZor addressed(withUid.data(), withUid.size());
  EXPECT_EQ(addressed.data().size(), 4u);
  EXPECT_EQ(addressed.block(), 0x0102) << "the Uid form keeps its own block";
  EXPECT_EQ(addressed.toBytes(), withUid);
}

// A Uid form puts destination and source between the header and the same fields, so its length
// byte is 16 higher: 5 becomes 21 for the exception and 4 becomes 20 for the request. Blocks go
// out high byte first.
TEST_F(UpdatePackets, TransferPacketsFromFieldsByteForByte) {
  EXPECT_EQ(TransferExceptionZor(2, 0x0102, 6).toBytes(),
            (Bytes{0x70, 0x70, 5, 0x04, 2, 0x01, 0x02, 6}));
  EXPECT_EQ(TransferExceptionUidZor(kPod, 2, 0x0102, 6).toBytes(),
            concat({{0x70, 0x70, 21, 0xA4}, uidBytes(kPod), uidBytes(kOwn), {2, 0x01, 0x02, 6}}));
  EXPECT_EQ(TransferRequestZor(3, 0xFFFE).toBytes(), (Bytes{0x70, 0x70, 4, 0x05, 3, 0xFF, 0xFE}));
  EXPECT_EQ(TransferRequestUidZor(kPod, 3, 0xFFFE).toBytes(),
            concat({{0x70, 0x70, 20, 0xA5}, uidBytes(kPod), uidBytes(kOwn), {3, 0xFF, 0xFE}}));
  EXPECT_EQ(TransferSendZor(1, 0, {1, 17}).toBytes(), (Bytes{0x70, 0x70, 6, 0x06, 1, 0, 0, 1, 17}));
  // The data overrides the block in a packet built from fields too: 0 was passed, but data bytes 2
  // and 3 say 5.
  EXPECT_EQ(TransferSendZor(1, 0, {131, 18, 0x00, 0x05}).block(), 5);
  EXPECT_EQ(TransferSendUidZor(kPod, 1, 9, {1, 20}).toBytes(),
            concat({{0x70, 0x70, 22, 0xA6}, uidBytes(kPod), uidBytes(kOwn), {1, 0, 9, 1, 20}}));
  // Both forms stop at 255 bytes in total. With 7 bytes before the data the short form has room
  // for 248 of the 300; with 23 the Uid form has room for 232.
  EXPECT_EQ(TransferSendZor(1, 0, Bytes(300, 0)).getSize(), 255u) << "the short form's limit";
  EXPECT_EQ(TransferSendUidZor(kPod, 1, 0, Bytes(300, 0)).getSize(), 255u);

  // An exception needs 8 bytes; the two 0xEE bytes after them must not disturb the fields.
  const Bytes longer = {0x70, 0x70, 7, 0x04, 9, 0x00, 0x03, 2, 0xEE, 0xEE};
  TransferExceptionZor read(longer.data(), longer.size());
  EXPECT_EQ(read.transferType(), 9);
  EXPECT_EQ(read.block(), 3);
  EXPECT_EQ(read.exceptionCode(), 2);
}

// The short form prints as much as its data allows: one byte gives only the size, an unknown code
// gives INVALID and no block, and the DOWNLOAD case also dumps the whole data, code included, as
// spaced hex (18 shows as 12).
TEST_F(UpdatePackets, TransferPacketPrints) {
  EXPECT_EQ(printed(TransferSendZor(1, 0, {1})),
            " TransferSend       :  Info: TransferType[FIRMWARE] Size [1] \n");
  EXPECT_EQ(printed(TransferSendZor(2, 0, {2, 19, 0x01})),
            " TransferSend       :  Info: TransferType[FPGA] Size [3] SCP [SECTOR_DONE] Block "
            "No.[256]\n");
  EXPECT_EQ(printed(TransferSendZor(3, 0, {4, 18, 0x00, 0x02, 0xAB})),
            " TransferSend       :  Info: TransferType[APP] Size [5] SCP [DOWNLOAD] Block No.[2] "
            "Data (0x)[04 12 00 02 AB ]\n");
  EXPECT_EQ(printed(TransferSendZor(7, 0, {1, 99})),
            " TransferSend       :  Info: TransferType[] Size [2] SCP [INVALID]\n");
  // The Uid form reads no code out of the data: it prints its own block field and the bytes
  // without spaces.
  EXPECT_EQ(
      printed(TransferSendUidZor(kPod, 12, 4, {0x0A, 0xB0})),
      " TransferSendUid       :  Info: TransferType[COPROCESSOR1] Block[4] Data (0x)[0AB0]\n");
  EXPECT_EQ(printed(TransferExceptionZor(8, 10, 7)),
            " TransferException       :  Info: TransferType[APP SETTINGS] Block[10] "
            "Exception[FORCE BOOT]\n");
  EXPECT_EQ(printed(TransferExceptionUidZor(kPod, 9, 1, 1)),
            " TransferExceptionUid       :  Info: TransferType[SYSTEM TABLE] Block[1] "
            "Exception[NOT SUPPORTED]\n");
  EXPECT_EQ(printed(TransferRequestZor(4, 65535)),
            " TransferRequest       :  Info: TransferType[BOOT] RequestingBlock[65535]\n");
  EXPECT_EQ(printed(TransferRequestUidZor(kPod, 5, 0)),
            " TransferRequestUid       :  Info: TransferType[CPLD] RequestingBlock[0]\n");
  // The header's length is decimal, padded to two digits, while the bytes around it are hex.
  EXPECT_EQ(printed(TransferRequestZor(4, 1), PacketPrintMask::HEADER),
            " TransferRequest       : Header[0x70:0x70:04:0x05]\n");
}

}  // namespace
}  // namespace update_packets_test
