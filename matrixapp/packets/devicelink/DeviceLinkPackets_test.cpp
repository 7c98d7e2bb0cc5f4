// The device-link packets' wire forms, byte for byte, as built and as
// received (also cut short or with a lying length byte), and their prints.
#include <gtest/gtest.h>

#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/devicelink/ComponentIdRequest.h"
#include "matrixapp/packets/devicelink/ComponentIdResponse.h"
#include "matrixapp/packets/devicelink/DeviceEcho.h"
#include "matrixapp/packets/devicelink/DevicePing.h"
#include "matrixapp/packets/devicelink/PeripheralStatusRequest.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ScopedInstall.h"

namespace device_link_packets_test {
namespace {

// Byte 0 holds the family and byte 6 the device type. Bytes 3 to 5 are printed as one six-digit
// group, 000123 for kPod.
const Uid kSwitch(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x05, 0x20, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
constexpr uint32_t kAllParts = 15;

// Hardware block (3 blocks in the list), firmware block (application
// version 1.2.3.4), identity block with `uid`: 32 bytes.
Bytes blockList(const Uid& uid) {
  // Each block starts with the count of the bytes after it, so 11, 9 and 9 give blocks of 12, 10
  // and 10 bytes. The Uid must follow the final 9, 6 directly, or the identity block would be cut
  // short.
  Bytes list = {11, 2, 15, 0, 16, 16, 0, 0, 1, 3, 0, 0, 9, 3, 1, 2, 3, 4, 0, 0, 0, 0, 9, 6};
  list.insert(list.end(), uid.data(), uid.data() + Uid::kSize);
  return list;
}

Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string printed(const Packet& packet, uint32_t mask = kAllParts) {
  std::ostringstream out;
  packet.print(out, mask);
  return out.str();
}

TEST(DeviceLinkPackets, FixedFormsByteForByte) {
  InstalledObject<UnitIdentity> identity(kSwitch, WideName("sw"));
  // The third byte is the packet size less 3: a ping of 4 bytes has 1, an echo of 13 has 0x0A and
  // a request of 20 has 0x11.
  EXPECT_EQ(DevicePingZor(3).toBytes(), (Bytes{0x70, 0x70, 0x01, 0x70}));
  EXPECT_EQ(ComponentIdRequestZor(130).toBytes(), (Bytes{0x70, 0x70, 0x01, 0x08}));
  EXPECT_EQ(DeviceEchoZor(3, kSwitch).toBytes(),
            (Bytes{0x70, 0x70, 0x0A, 0x71, 0x01, 0x1A, 0x0E, 0x00, 0x00, 0x05, 0x20, 0x10, 0x03}));
  // The echo carries the low 8 bits of the port.
  EXPECT_EQ(DeviceEchoZor(0x181, kSwitch).toBytes().back(), 0x81);
  Bytes request = PeripheralStatusRequestZor(kPod).toBytes();
  EXPECT_EQ(request, concat(concat({0x70, 0x70, 0x11, 0xA8}, Bytes(kPod.data(), kPod.data() + 8)),
                            Bytes(kSwitch.data(), kSwitch.data() + 8)));
}

TEST(DeviceLinkPackets, ReceivedEchoReadsItsFieldsAndNothingPastItsEnd) {
  Bytes echo = DeviceEchoZor(140, kPod).toBytes();
  DeviceEchoZor whole(echo.data(), echo.size());
  EXPECT_EQ(whole.remoteUid(), kPod);
  EXPECT_EQ(whole.remotePort(), 140u);
  EXPECT_EQ(whole.getSize(), 13u);

  // Four bytes that say they are four: the fields read as 0.
  const Bytes cut = {0x70, 0x70, 0x01, 0x71};
  DeviceEchoZor shortEcho(cut.data(), cut.size());
  EXPECT_FALSE(shortEcho.remoteUid().isValid());
  EXPECT_EQ(shortEcho.remotePort(), 0u);

  // A family byte that is not a device type gives the empty Uid.
  Bytes invalid = echo;
  // The Uid starts at wire index 4, so index 10 is its byte 6, the device type. Byte 0 was 2 on
  // the wire; that it reads 0 shows that a bad type clears more than its own byte.
  invalid[10] = 0x12;
  EXPECT_EQ(DeviceEchoZor(invalid.data(), invalid.size()).remoteUid().byte(0), 0);
}

TEST(DeviceLinkPackets, ComponentIdResponseCarriesTheListBehindItsLength) {
  const Bytes list = blockList(kPod);
  ComponentIdResponseZor built(list);
  Bytes wire = built.toBytes();
  EXPECT_EQ(wire, concat({0x60, 0x60, 0x21, 0x09}, list));  // 0x21 = 32 + 1

  ComponentIdResponseZor received(wire.data(), wire.size());
  EXPECT_EQ(received.getSize(), wire.size());
  EXPECT_EQ(received.systemInformation().identity(), kPod);
  EXPECT_EQ(received.systemInformation().applicationVersion(), 0x01020304u);
  EXPECT_EQ(received.toBytes(), wire);
}

// The list ends at whichever comes first, the length byte's claim or the end of the received
// bytes. 0xF0 claims 239 list bytes where 32 exist and still parses; 0 must not wrap to a huge
// size when the 1 for the command byte is taken off.
TEST(DeviceLinkPackets, ComponentIdResponseParsesOnlyWhatWasReceived) {
  const Bytes wire = concat({0x60, 0x60, 0x21, 0x09}, blockList(kPod));
  struct Case {
    const char* what;
    uint8_t lengthByte;
    size_t received;
    bool parses;
  } cases[] = {
      {"whole", 0x21, wire.size(), true},
      {"length byte beyond the bytes received", 0xF0, wire.size(), true},
      {"identity block cut off", 0x21, wire.size() - 4, false},
      {"length byte 0: no list at all", 0x00, wire.size(), false},
      {"length byte 1: an empty list", 0x01, wire.size(), false},
  };
  for (const Case& c : cases) {
    Bytes bytes(wire.begin(), wire.begin() + static_cast<long>(c.received));
    // Set after the cut, so that the claimed and the real length can disagree.
    bytes[2] = c.lengthByte;
    ::testing::internal::CaptureStdout();
    ComponentIdResponseZor packet(bytes.data(), bytes.size());
    std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(packet.systemInformation().identity() == kPod, c.parses) << c.what;
    EXPECT_EQ(
        output.find("ComponentIdResponse::setInfo: unexpected end of stream") != std::string::npos,
        !c.parses)
        << c.what;
  }
}

TEST(DeviceLinkPackets, ComponentIdResponseWithoutAListWritesNoBody) {
  // Length 5 announces four list bytes, but the first, 0xAA, promises a block of 170 more, so
  // nothing parses. The packet still keeps its size of 8, and byteize() writes zeros for the four
  // bytes instead of repeating them.
  const Bytes header = {0x60, 0x60, 0x05, 0x09, 0xAA, 0xBB, 0xCC, 0xDD};
  ::testing::internal::CaptureStdout();
  ComponentIdResponseZor empty(header.data(), header.size());
  Bytes wire = empty.toBytes();
  std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(wire, (Bytes{0x60, 0x60, 0x05, 0x09, 0, 0, 0, 0}));
  EXPECT_NE(output.find("ComponentIdResponse::byteize: insufficient buffer size"),
            std::string::npos);
}

// blockList(kPod) grown to `length` bytes by a longer hardware block.
Bytes blockListOf(size_t length) {
  Bytes list = blockList(kPod);
  // `length` must be at least 32, or the subtraction wraps. For 251 the pad is 219 and the first
  // block's length becomes 230; the zeros go in at index 12, directly behind that block, so that
  // the next one starts where the new length says.
  const size_t pad = length - list.size();
  list[0] = static_cast<uint8_t>(list[0] + pad);
  list.insert(list.begin() + 12, pad, 0);
  return list;
}

TEST(DeviceLinkPackets, ComponentIdResponseRefusesAListThatDoesNotFit) {
  const Bytes fits = blockListOf(ComponentIdResponse::kMaxListLength);
  EXPECT_EQ(ComponentIdResponseZor(fits).toBytes(), concat({0x60, 0x60, 0xFC, 0x09}, fits))
      << "255 bytes in all";
  // 252 makes the packet 256 bytes, one over the limit. 254 would still fit the length byte as
  // 255, and 255 would wrap it to 0, so the limit has to rest on the list size. What remains is a
  // bare header with length 1.
  for (size_t length : {252, 254, 255}) {
    ::testing::internal::CaptureStdout();
    const Bytes wire = ComponentIdResponseZor(blockListOf(length)).toBytes();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(wire, (Bytes{0x60, 0x60, 0x01, 0x09})) << length;
    EXPECT_NE(output.find("ComponentIdResponse::byteize: insufficient buffer size"),
              std::string::npos)
        << length;
  }
}

TEST(DeviceLinkPackets, Prints) {
  InstalledObject<UnitIdentity> identity(kSwitch, WideName("sw"));
  EXPECT_EQ(printed(DevicePingZor(3)), " DevicePing : Header[0x70:0x70:01:0x70] Info: None\n");
  EXPECT_EQ(printed(DevicePingZor(3), PacketPrintMask::INFO), " DevicePing :  Info: None\n");
  EXPECT_EQ(printed(ComponentIdRequestZor(3)),
            " ComponentIdRequest : Header[0x70:0x70:01:0x08] Info: None\n");
  // The header's length is printed in decimal, 10 for 0x0A, while its other bytes are in hex.
  EXPECT_EQ(printed(DeviceEchoZor(0x8A, kPod)),
            " DeviceEcho : Header[0x70:0x70:10:0x71] Info: From RemotePort[0x8A] "
            "RemoteUid[0x02:0x1A:0x0E:000123:0x10:0x10]\n");
  // No line end: the next diagnostic line continues it.
  EXPECT_EQ(printed(PeripheralStatusRequestZor(kPod)),
            " PeripheralStatusRequest : Header[0x70:0x70:17:0xA8] "
            "Dest[0x02:0x1A:0x0E:000123:0x10:0x10] Src[0x01:0x1A:0x0E:000005:0x20:0x10] "
            "Info: None");
  // This packet prints nothing even with all parts asked for; the echo below prints nothing
  // because its mask is 0.
  EXPECT_EQ(printed(ComponentIdResponseZor(blockList(kPod))), "");
  EXPECT_EQ(printed(DeviceEchoZor(3, kPod), 0), "");
}

}  // namespace
}  // namespace device_link_packets_test
