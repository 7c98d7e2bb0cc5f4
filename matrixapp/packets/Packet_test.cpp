/*
 * Checks the base packet classes through a small concrete packet whose declared size alone drives
 * the length field. The tests write packets and compare the raw header bytes, feed hand-made
 * headers and Uids back in, and then probe the free functions that classify commands and pick out
 * intercepted requests. No test needs an installed transmitter or printer, since nothing is sent.
 */
#include "matrixapp/packets/Packet.h"

#include <gtest/gtest.h>

#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/UidPacket.h"

namespace {

// A fixed-size addressed packet for exercising the base classes.
class Probe : public UidPacket {
 public:
  explicit Probe(size_t size, uint32_t type = 0x45)
      : UidPacket(kApplicationAddress, type), size_(size) {
    // The command decides the header form: 0x45 gets the one-byte length, 0x69 the 16-bit length
    // followed by 0xFF.
    if (isNetPacketType(type)) {
      setExtendedLength(size);
    } else {
      setLength(size);
    }
  }
  int process() override { return 1; }
  size_t getSize() const override { return size_; }
  void byteize(uint8_t* out) const override {
    writeHeader(out);
    byteizeUids(out + kHeaderSize);
  }
  void print(std::ostream& out, uint32_t mask) const override {
    if (mask == 0) return;
    out << " Probe : ";
    if (mask & PacketPrintMask::HEADER) printHeader(out);
    printUids(out, mask);
    out << "\n";
  }

 private:
  size_t size_;
};

}  // namespace

TEST(Packet, ShortAndLongHeaders) {
  // 21 - 3 = 18, which is 0x12 in byte 2 and prints as decimal 18.
  Probe control(21);
  std::vector<uint8_t> bytes = control.toBytes();
  ASSERT_EQ(bytes.size(), 21u);
  EXPECT_EQ(bytes[0], 0x60);
  EXPECT_EQ(bytes[1], 0x60);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], 0x45);
  std::ostringstream out;
  control.printHeader(out);
  EXPECT_EQ(out.str(), "Header[0x60:0x60:18:0x45]");

  // 300 - 3 = 297 = 0x0129, so the high byte 0x01 comes first and 0x29 second.
  Probe longForm(300, 0x69);
  bytes = longForm.toBytes();
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x29);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0x69);

  // A total of 2 would wrap below zero, so the length must be written as 0. The 0xAA fill proves
  // that the zeros were really written. Only writeHeader is called, because byteize would also
  // write both Uids, far beyond the 4 bytes here.
  Probe tiny(2, 0x69);
  bytes.assign(4, 0xAA);
  tiny.writeHeader(bytes.data());
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
}

TEST(Packet, ParseHeaderClearsReplicate) {
  Probe p(21);
  // Set beforehand, so that the check below shows parseHeader itself resets the flag.
  p.setReplicate(true);
  const uint8_t header[] = {0x60, 0x60, 0x12, 0x46};
  p.parseHeader(header);
  EXPECT_FALSE(p.replicate());
  EXPECT_EQ(p.type(), 0x46u);
  EXPECT_EQ(p.cmdSize(), 0x12);
}

TEST(Packet, ReceivedInvalidDestinationFamilyIsEmpty) {
  Probe p(21);
  // The seventh byte of each Uid carries its family. 0x33 is no valid family, so the whole
  // destination is emptied, while the source with 0x40 keeps its bytes.
  const uint8_t uids[16] = {1, 2, 3, 4, 5, 6, 0x33, 8, 1, 2, 3, 4, 5, 6, 0x40, 8};
  p.parseUids(uids, sizeof uids);
  EXPECT_FALSE(p.destination().isValid());
  EXPECT_EQ(static_cast<int>(p.destination().family()), 0);
  EXPECT_EQ(p.source(), Uid(1, 2, 3, 4, 5, 6, 0x40, 8));
}

TEST(Packet, CommandPredicates) {
  // The rows sit at range edges, such as 0x59 against 0x5A and 0xC7 against 0xC8. The groups can
  // overlap: 0x96 is both a Uid and an event command, 0x94 an event only. 0x1FF does not fit in
  // one byte and must match nothing.
  struct Case {
    uint32_t cmd;
    bool uid, net, route, event;
  } cases[] = {
      {0x00, false, false, false, false},  {0x44, true, false, false, false},
      {0x4C, true, true, false, false},    {0x50, true, false, true, false},
      {0x59, true, false, true, false},    {0x5A, false, false, false, false},
      {0x5B, false, false, false, false},  {0x70, false, false, false, false},
      {0x71, false, false, false, false},  {0x8E, true, false, false, false},
      {0x94, false, false, false, true},   {0x96, true, false, false, true},
      {0xC7, true, true, false, false},    {0xC8, false, false, false, false},
      {0x1FF, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isUidPacketType(c.cmd), c.uid) << std::hex << c.cmd;
    EXPECT_EQ(isNetPacketType(c.cmd), c.net) << std::hex << c.cmd;
    EXPECT_EQ(isRoutePacketType(c.cmd), c.route) << std::hex << c.cmd;
    EXPECT_EQ(isEventPacketType(c.cmd), c.event) << std::hex << c.cmd;
  }
}

TEST(Packet, InterceptedRequestsNeverReadPastTheEnd) {
  uint8_t bytes[22] = {};
  bytes[21] = 12;
  bytes[20] = 7;
  EXPECT_TRUE(isInterceptedPacket(0x80, bytes, 22));
  EXPECT_FALSE(isInterceptedPacket(0x80, bytes, 21));  // byte 21 not received
  bytes[21] = 5;
  EXPECT_FALSE(isInterceptedPacket(0x80, bytes, 22));
  // Command 0x60 is judged by byte 20, where 0x80 was judged by byte 21. With size 20 that byte
  // counts as not received, although the buffer holds a 5 there.
  bytes[20] = 5;
  EXPECT_TRUE(isInterceptedPacket(0x60, bytes, 21));
  EXPECT_FALSE(isInterceptedPacket(0x60, bytes, 20));
}
