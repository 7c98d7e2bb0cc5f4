// Link-layer packets of the update engine: limits, accessors, text forms,
// factories and reading from a frame's content.
#include "matrixapp/update/engine/BdtpPacket.h"

#include <gtest/gtest.h>

#include <memory>

#include "matrixapp/update/engine/BdtpAcknowledge.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/BdtpCommandCodes.h"
#include "matrixapp/update/engine/BdtpOutOfBandMessage.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"

namespace bdtp_packet_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::contentOf;
using bdtp_test::readPacket;
using bdtp_test::thrownBy;
using classlib::testsupport::bytesOf;

std::string text(const classlib::Object& object) { return bytesOf(object.toString()); }

// Counts up from `first` and wraps at 256, so neighbouring bytes differ and a shifted copy shows.
// `count` must not be negative, as it is converted to an unsigned size.
Bytes payloadOf(int count, uint8_t first = 0) {
  Bytes payload(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) payload[i] = static_cast<uint8_t>(first + i);
  return payload;
}

// The two ids differ in several bytes, so a message that swapped source and destination would not
// compare equal.
const Uid kSource(0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0x20, 0x01);
const Uid kDestination(0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0x40, 0x02);

// Takes its bytes by value and returns them, so calls can be nested to append several ids in
// order.
Bytes withUid(Bytes bytes, const Uid& uid) {
  bytes.insert(bytes.end(), uid.data(), uid.data() + Uid::kSize);
  return bytes;
}

// Each case names the check expected to refuse it. All but one break a single limit; "type before
// sequence" breaks two and pins the order, with the type checked first.
TEST(BdtpPacketLimits, FieldsOutsideTheirLimitsAreRefusedByName) {
  // One byte more than a packet's payload may have.
  const Bytes big = payloadOf(252);
  struct Case {
    const char* what;
    std::function<void()> build;
    const char* thrown;
  } cases[] = {
      {"type 0x20", [] { BdtpPacket(0x20, 1, 0x70, 0x70); },
       "IllegalArgumentException: BdtpPacket::checkType"},
      {"type before sequence", [] { BdtpPacket(0x20, 64, 0x70, 0x70); },
       "IllegalArgumentException: BdtpPacket::checkType"},
      {"sequence 64", [] { BdtpPacket(0x00, 64, 0x70, 0x70); },
       "IllegalArgumentException: BdtpPacket::checkSequenceNumber"},
      {"sequence -1", [] { BdtpAcknowledge(-1, 1); },
       "IllegalArgumentException: BdtpPacket::checkSequenceNumber"},
      {"address -1", [] { BdtpPacket(0x00, 1, -1, 0x70); },
       "IllegalArgumentException: BdtpPacket::checkAddress"},
      {"address 256", [] { BdtpPacket(0x00, 1, 0x70, 256); },
       "IllegalArgumentException: BdtpPacket::checkAddress"},
      {"application 0x03", [] { BdtpApplicationMessage(0, 0x03); },
       "IllegalArgumentException: BdtpPacket::checkCommandCode"},
      {"poll 0x71", [] { BdtpPacket(0x40, 1, 0x60, 0x60, 0x71); },
       "IllegalArgumentException: BdtpPacket::checkCommandCode"},
      {"acknowledge 3", [] { BdtpAcknowledge(1, 3); },
       "IllegalArgumentException: BdtpPacket::checkCommandCode"},
      {"out-of-band 2", [] { BdtpOutOfBandMessage(1, 2, nullptr, 0); },
       "IllegalArgumentException: BdtpPacket::checkCommandCode"},
      {"payload 252", [&big] { BdtpApplicationMessage(0, 0x45, big.data(), 252); },
       "IllegalArgumentException: BdtpPacket::checkPayloadDataSize"},
      {"payload -1", [&big] { BdtpApplicationMessage(0, 0x45, big.data(), -1); },
       "IllegalArgumentException: BdtpPacket::checkPayloadDataSize"},
      {"no payload bytes", [] { BdtpApplicationMessage(0, 0x45, nullptr, 1); },
       "NullPointerException: BdtpPacket<init>"},
  };
  // The label tells which case failed, since several expect the same exception text.
  for (const Case& c : cases) EXPECT_EQ(thrownBy(c.build), c.thrown) << c.what;
}

TEST(BdtpPacketLimits, TheLargestValuesAreAccepted) {
  const Bytes payload = payloadOf(251);
  BdtpApplicationMessage full(63, 0x45, payload.data(), 251);
  EXPECT_EQ(full.getPayloadDataSize(), 251);
  EXPECT_EQ(full.getSequenceNumber(), 63);
  const Bytes content = contentOf(full);
  // Four header bytes, the command code and 251 payload bytes make 256.
  ASSERT_EQ(content.size(), 256u);
  // The count byte covers the command code and the payload, 1 + 251, but not the header.
  EXPECT_EQ(content[3], 252);

  // 0x70 is accepted for a poll while 0x71, a valid application code, is refused for it: the type
  // decides which codes are allowed.
  BdtpPacket poll(0x40, 5, 0x60, 0x60, 0x70);
  EXPECT_EQ(poll.getCommandCode(), 0x70);
  EXPECT_EQ(BdtpApplicationMessage(0, 0x45).getCommandCode(), 0x45);
}

TEST(BdtpPacketCodes, EachTypeAllowsItsOwnSet) {
  int allowed[4] = {};
  const int types[4] = {BdtpPacket::kApplicationMessage, BdtpPacket::kPoll,
                        BdtpPacket::kAcknowledge, BdtpPacket::kOutOfBandMessage};
  int known = 0;
  // The range runs one step past a byte at both ends, so a code outside 0 to 255 that was let in
  // would raise the totals.
  for (int code = -1; code <= 0x100; ++code) {
    for (int t = 0; t < 4; ++t) allowed[t] += BdtpCommandCodes::isAllowed(code, types[t]);
    known += isKnownCommandCode(code);
  }
  // The totals pin the size of each set, so adding or dropping a command code has to be matched
  // here.
  EXPECT_EQ(allowed[0], 103);
  EXPECT_EQ(allowed[1], 1);
  EXPECT_EQ(allowed[2], 7);
  EXPECT_EQ(allowed[3], 5);
  // Every code of the other sets is an application command code as well.
  EXPECT_EQ(known, 103);
  // 0x45 is a valid application code, but 0x20 is not a type and so has no codes at all.
  EXPECT_FALSE(BdtpCommandCodes::isAllowed(0x45, 0x20));
  for (int code : {0x01, 0xC6, 0x45, 0x70, 0x8C}) EXPECT_TRUE(isKnownCommandCode(code)) << code;
  // 0x145 ends in the known code 0x45. It must be refused all the same, so the lookup may not cut
  // its argument down to a byte.
  for (int code : {0x03, 0x0F, 0xC7, 0x145, 9 + 0x100}) EXPECT_FALSE(isKnownCommandCode(code));
}

TEST(BdtpPacketCodes, HalvingSearchFindsEveryEntry) {
  // The table has to be in ascending order for a halving search. The absent codes lie below the
  // first entry, in two gaps and above the last.
  const int32_t table[] = {1, 4, 5, 8, 9};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BdtpCommandCodes::indexOf(table, 5, table[i]), i);
  for (int code : {0, 2, 6, 10}) EXPECT_EQ(BdtpCommandCodes::indexOf(table, 5, code), -1);
  // With a count of zero the search must answer -1 without looking at an entry.
  EXPECT_EQ(BdtpCommandCodes::indexOf(table, 0, 1), -1);
}

TEST(BdtpPacketAccessors, AnInvalidPacketRefusesItsFields) {
  const BdtpPacket empty;
  // A default-constructed packet holds no content until it is read into or assigned. Its accessors
  // throw, while toString() still answers, so it can be logged.
  EXPECT_FALSE(empty.isValid());
  const char* refused = "IllegalArgumentException: BdtpPacket::checkPacketValid";
  EXPECT_EQ(thrownBy([&] { empty.getType(); }), refused);
  EXPECT_EQ(thrownBy([&] { empty.getSequenceNumber(); }), refused);
  EXPECT_EQ(thrownBy([&] { empty.getCommandCode(); }), refused);
  EXPECT_EQ(thrownBy([&] { empty.getPayloadDataSize(); }), refused);
  EXPECT_EQ(text(empty), "BdtpPacket [packet invalid]");
  // Writing an invalid packet is a RuntimeException, whereas its accessors throw an
  // IllegalArgumentException.
  EXPECT_EQ(thrownBy([&] { contentOf(empty); }),
            "RuntimeException: BdtpPacket::writeTo: packet invalid");
}

TEST(BdtpPacketAccessors, MissingCommandOrPayloadIsARuntimeError) {
  // A packet may consist of its header alone: count 0, no command code. It is valid, so asking for
  // the code fails with a different exception than on an invalid packet.
  const BdtpPacket header(0x40, 5, 0x60, 0x60);
  EXPECT_EQ(contentOf(header), (Bytes{0x45, 0x60, 0x60, 0x00}));
  EXPECT_EQ(thrownBy([&] { header.getCommandCode(); }),
            "RuntimeException: BdtpPacket::getCommandCode");
  const BdtpAcknowledge ack(5, BdtpAcknowledge::kAckOk);
  // Without a payload the size is refused, not reported as 0. Callers have to know that there is a
  // payload before they ask.
  EXPECT_EQ(thrownBy([&] { ack.getPayloadDataSize(); }),
            "RuntimeException: BdtpPacket::getPayloadDataSize");
  BdtpAcknowledge writable(5, BdtpAcknowledge::kAckOk);
  const uint8_t byte = 1;
  // setPayloadData() overwrites existing payload and does not make room; the size has to be set
  // first.
  EXPECT_EQ(thrownBy([&] { writable.setPayloadData(&byte, 0, 1); }),
            "RuntimeException: BdtpPacket::setPayloadData");
}

TEST(BdtpPacketAccessors, PayloadRangesAreCheckedBeforeAnyCopy) {
  const Bytes four = payloadOf(4, 0x10);
  // The arguments of setPayloadData() are source, offset within the payload and count. Offset 3
  // with 2 bytes would end at 5, past the 4 there are.
  BdtpApplicationMessage message(0, 0x06, four.data(), 4);
  const uint8_t two[2] = {0xAA, 0xBB};
  EXPECT_EQ(thrownBy([&] { message.setPayloadData(two, -1, 1); }),
            "IllegalArgumentException: BdtpPacket::setPayloadData");
  EXPECT_EQ(thrownBy([&] { message.setPayloadData(two, 0, -1); }),
            "IllegalArgumentException: BdtpPacket::setPayloadData");
  EXPECT_EQ(thrownBy([&] { message.setPayloadData(two, 3, 2); }),
            "IndexOutOfBoundsException: BdtpPacket::setPayloadData");
  // Offset plus count exceeds the int range here, so a bounds check that simply added them could
  // overflow and let the copy through.
  EXPECT_EQ(thrownBy([&] { message.setPayloadData(two, 0x7FFFFFFF, 2); }),
            "IndexOutOfBoundsException: BdtpPacket::setPayloadData");
  // None of the refused calls may have written part of its bytes.
  EXPECT_EQ(contentOf(message), (Bytes{0x00, 0x70, 0x70, 5, 0x06, 0x10, 0x11, 0x12, 0x13}));
  message.setPayloadData(two, 2, 2);
  EXPECT_EQ(contentOf(message), (Bytes{0x00, 0x70, 0x70, 5, 0x06, 0x10, 0x11, 0xAA, 0xBB}));

  uint8_t out[8] = {};
  EXPECT_EQ(thrownBy([&] { message.getPayloadData(out, -1); }),
            "IllegalArgumentException: BdtpPacket::getPayloadData");
  EXPECT_EQ(message.getPayloadData(out, 0), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(message.getPayloadData(out, 3), 3);
  // A request for more than there is gets what there is: 8 asked, 4 copied and returned. The
  // caller must use the result, not its own count.
  EXPECT_EQ(message.getPayloadData(out, 8), 4);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x10, 0x11, 0xAA, 0xBB}));

  EXPECT_EQ(message.getPayloadByteAt(3), 0xBB);
  // Just before the first byte and just behind the last of the four.
  for (int index : {-1, 4}) {
    EXPECT_EQ(thrownBy([&] { message.getPayloadByteAt(index); }),
              "IndexOutOfBoundsException: BdtpPacket::getPayloadByteAt");
  }
}

TEST(BdtpPacketAccessors, PayloadSizeAndSequenceNumberChangeInPlace) {
  BdtpApplicationMessage message(0, 0x06);
  // Growing from no payload fills the new bytes with zero, and the count byte becomes 4: the
  // command code and 3 bytes.
  message.setPayloadDataSize(3);
  EXPECT_EQ(contentOf(message), (Bytes{0x00, 0x70, 0x70, 4, 0x06, 0, 0, 0}));
  message.setPayloadDataSize(0);
  EXPECT_EQ(contentOf(message), (Bytes{0x00, 0x70, 0x70, 1, 0x06}));
  EXPECT_EQ(thrownBy([&] { message.setPayloadDataSize(252); }),
            "IllegalArgumentException: BdtpPacket::checkPayloadDataSize");

  BdtpPacket header(0x40, 1, 0x60, 0x60);
  // Size 0 on a packet without a command code leaves the count at 0; it does not make up a code.
  header.setPayloadDataSize(0);
  EXPECT_EQ(contentOf(header), (Bytes{0x41, 0x60, 0x60, 0}));

  BdtpAcknowledge ack(0, BdtpAcknowledge::kAckIdle);
  ack.setSequenceNumber(5);
  // Only the low six bits change: 0x80 + 5 = 0x85.
  EXPECT_EQ(contentOf(ack)[0], 0x85);
  // 64 is 0x40 and would run into the type bits, turning the acknowledge's 0x80 into 0xC0, another
  // type. It is therefore refused, and the type read next is unchanged.
  EXPECT_EQ(thrownBy([&] { ack.setSequenceNumber(64); }),
            "IllegalArgumentException: BdtpPacket::checkSequenceNumber");
  EXPECT_EQ(ack.getType(), BdtpPacket::kAcknowledge);
}

TEST(BdtpPacketText, PacketsPrintTheirBytesOrTheirMeaning) {
  // Bytes print in hexadecimal without a leading zero, so 0x00 shows as "0" and 0x0C further down
  // as "c".
  EXPECT_EQ(text(BdtpPacket(0x40, 5, 0x60, 0x60)), "BdtpPacket [45 60 60 0]");
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(text(BdtpAcknowledge(5, BdtpAcknowledge::kAckPayload, data, 8)),
            "BdtpAcknowledge [sequence number=5, command=Ack Payload, data=[1 2 3 4 5 6 7 8]]");
  // One row for each of the seven codes an acknowledge allows. Only code 20 adds a data list, and
  // it does so even when there is no payload.
  const struct {
    int code;
    const char* name;
  } names[] = {{1, "Ack Ok"},
               {2, "Ack Retry"},
               {4, "Ack Idle"},
               {5, "Ack Flushed"},
               {8, "Ack Busy"},
               {16, "Ack Invalid"},
               {20, "Ack Payload, data=[]"}};
  for (const auto& n : names) {
    EXPECT_EQ(text(BdtpAcknowledge(12, n.code)),
              std::string("BdtpAcknowledge [sequence number=12, command=") + n.name + "]");
  }
  EXPECT_EQ(text(BdtpAcknowledge()), "BdtpAcknowledge [packet invalid]");
  const uint8_t wide[2] = {0xAB, 0x0C};
  EXPECT_EQ(text(BdtpApplicationMessage(63, 0xC6, wide, 2)),
            "BdtpApplicationMessage [3f 70 70 3 c6 ab c]");
}

// The accessors look only at the flag set by a completed read. isValid() of an acknowledge also
// wants its own type and one of its codes, and toString() and writeTo() follow that stricter
// answer.
TEST(BdtpPacketText, AnAcknowledgeWithAnUnknownCodeIsFilledButNotValid) {
  BdtpAcknowledge ack;
  readPacket(ack, {0x85, 0x60, 0x60, 0x01, 0x03});
  EXPECT_EQ(ack.getCommandCode(), 3);  // the valid flag is set
  EXPECT_FALSE(ack.isValid());
  EXPECT_EQ(text(ack), "BdtpAcknowledge [packet invalid]");
  EXPECT_EQ(thrownBy([&] { contentOf(ack); }),
            "RuntimeException: BdtpPacket::writeTo: packet invalid");

  BdtpAcknowledge poll;  // an acknowledge object holding another type
  readPacket(poll, {0x45, 0x60, 0x60, 0x01, 0x01});
  EXPECT_FALSE(poll.isValid());
  BdtpAcknowledge headerOnly;
  // A header alone is a valid plain packet but not a valid acknowledge, which needs its code.
  readPacket(headerOnly, {0x85, 0x60, 0x60, 0x00});
  EXPECT_FALSE(headerOnly.isValid());
}

TEST(BdtpPacketCopies, CloneAndCopyKeepTheContent) {
  const uint8_t data[2] = {9, 10};
  const BdtpAcknowledge ack(7, BdtpAcknowledge::kAckPayload, data, 2);
  // The caller owns the clone. It is a plain BdtpPacket even when made from an acknowledge, so it
  // prints its bytes and no longer the name of its code.
  const std::unique_ptr<BdtpPacket> copy(ack.clone());
  EXPECT_EQ(bytesOf(copy->getClassName()), "BdtpPacket");
  EXPECT_EQ(text(*copy), "BdtpPacket [87 60 60 3 14 9 a]");

  BdtpAcknowledge buffer;  // reused for every reply
  buffer = BdtpAcknowledge(3, BdtpAcknowledge::kAckOk);
  EXPECT_EQ(contentOf(buffer), (Bytes{0x83, 0x60, 0x60, 0x01, 0x01}));
  buffer.setValue(&ack);
  EXPECT_EQ(contentOf(buffer), contentOf(ack));
  // Copying a packet onto itself must keep the content, so the old bytes may not be cleared before
  // the new ones are read.
  buffer.setValue(&buffer);
  EXPECT_EQ(contentOf(buffer), contentOf(ack));
  const BdtpPacket empty;
  buffer.setValue(&empty);
  // Invalidity is copied too: the earlier content does not survive an invalid source.
  EXPECT_FALSE(buffer.isValid());
  EXPECT_EQ(thrownBy([&] { buffer.setValue(nullptr); }),
            "NullPointerException: BdtpPacket::setValue");
}

TEST(BdtpPacketRead, CountsDecideWhatIsRead) {
  // One object takes all the reads below, so each must replace what the previous one left,
  // including whether there is a command code or payload.
  BdtpPacket packet;
  readPacket(packet, {0x45, 0x60, 0x60, 0x00});
  EXPECT_TRUE(packet.isValid());
  EXPECT_EQ(packet.getType(), BdtpPacket::kPoll);
  EXPECT_EQ(packet.getSequenceNumber(), 5);

  readPacket(packet, {0x0C, 0x70, 0x70, 0x01, 0x45});
  EXPECT_EQ(packet.getCommandCode(), 0x45);
  EXPECT_EQ(thrownBy([&] { packet.getPayloadDataSize(); }),
            "RuntimeException: BdtpPacket::getPayloadDataSize");

  // Nothing on receipt is checked but the counts: an unknown type and code.
  const Bytes surplus = {0x3F, 0x01, 0x02, 0x03, 0x03, 0xAA, 0xBB, 0xCC, 0xDD};
  classlib::ByteArrayInputStream in(surplus.data(), static_cast<int>(surplus.size()));
  packet.readFrom(&in);
  EXPECT_EQ(packet.getCommandCode(), 0x03);
  EXPECT_EQ(packet.getPayloadDataSize(), 2);
  EXPECT_EQ(in.available(), 2);  // the bytes behind the counted ones stay unread
}

TEST(BdtpPacketRead, ShortOrOversizedContentLeavesThePacketInvalid) {
  // The first three end early: within the header, before the command code, and two bytes short of
  // the four payload bytes announced. The others announce too much: 0xFD is 253, less the command
  // code 252, one above the limit.
  const struct {
    Bytes content;
    const char* thrown;
  } cases[] = {
      {{0x45, 0x60, 0x60}, "IoException: BdtpPacket::readFrom"},
      {{0x05, 0x70, 0x70, 0x01}, "IoException: BdtpPacket::readFrom"},
      {{0x05, 0x70, 0x70, 0x05, 0x06, 0x01, 0x02}, "IoException: BdtpPacket::readFrom"},
      {{0x05, 0x70, 0x70, 0xFD, 0x06},
       "IllegalArgumentException: BdtpPacket::checkPayloadDataSize"},
      {{0x05, 0x70, 0x70, 0xFF, 0x06},
       "IllegalArgumentException: BdtpPacket::checkPayloadDataSize"},
  };
  for (const auto& c : cases) {
    // Starts out valid, so it is the failed read that makes it invalid; no half-read or earlier
    // content can be taken for a packet.
    BdtpApplicationMessage packet(1, 0x45);
    EXPECT_EQ(thrownBy([&] { readPacket(packet, c.content); }), c.thrown);
    EXPECT_FALSE(packet.isValid());
  }
  BdtpPacket packet;
  EXPECT_EQ(thrownBy([&] { packet.readFrom(nullptr); }),
            "NullPointerException: BdtpPacket::readFrom");
}

TEST(BdtpPacketRead, TheLargestContentReadsBack) {
  const Bytes payload = payloadOf(251, 7);
  const BdtpApplicationMessage sent(9, 0x45, payload.data(), 251);
  BdtpPacket received;
  readPacket(received, contentOf(sent));
  EXPECT_EQ(contentOf(received), contentOf(sent));
  // The payload starts at 7 and wraps: 7 + 250 = 257, which is 1 as a byte.
  EXPECT_EQ(received.getPayloadByteAt(250), static_cast<uint8_t>(7 + 250));
}

TEST(BdtpPacketFactories, TransferMessagesCarryTheTransferHeader) {
  Bytes data = payloadOf(128, 0x80);
  // No length is passed: the function takes 128 bytes from the pointer, so the caller must supply
  // that many.
  const std::unique_ptr<BdtpApplicationMessage> sector(
      BdtpApplicationMessage::createSector(0, 0x1234, data.data(), 18));
  // 0x88 is 136: the command code, 7 bytes of transfer header and 128 of data. The inner length
  // 0x83 is 131: the code 18 (0x12), the two-byte sector number with its high byte first, and the
  // data.
  Bytes expected = {0x00, 0x70, 0x70, 0x88, 0x06, 0x01, 0x00, 0x00, 0x83, 0x12, 0x12, 0x34};
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(contentOf(*sector), expected);

  const std::unique_ptr<BdtpApplicationMessage> run(BdtpApplicationMessage::createRun(0));
  // The inner length is 1 here, for the single byte 20 behind it. The two program-init forms below
  // differ from it only in that last byte.
  EXPECT_EQ(contentOf(*run), (Bytes{0x00, 0x70, 0x70, 0x06, 0x06, 1, 0, 0, 1, 20}));
  const std::unique_ptr<BdtpApplicationMessage> init(
      BdtpApplicationMessage::createProgramInit(0, false));
  EXPECT_EQ(contentOf(*init), (Bytes{0x00, 0x70, 0x70, 0x06, 0x06, 1, 0, 0, 1, 17}));
  const std::unique_ptr<BdtpApplicationMessage> fpga(
      BdtpApplicationMessage::createProgramInit(0, true));
  EXPECT_EQ(contentOf(*fpga), (Bytes{0x00, 0x70, 0x70, 0x06, 0x06, 1, 0, 0, 1, 26}));

  // Two bytes are requested, so the inner length is 2 and two zero bytes follow.
  const std::unique_ptr<BdtpApplicationMessage> send(
      BdtpApplicationMessage::createTransferSend(0, 2));
  EXPECT_EQ(contentOf(*send), (Bytes{0x00, 0x70, 0x70, 0x07, 0x06, 1, 0, 0, 2, 0, 0}));
  const std::unique_ptr<BdtpApplicationMessage> widest(
      BdtpApplicationMessage::createTransferSend(0, 247));
  // Four bytes of transfer header and 247 more fill the payload limit of 251; 248 would make 252.
  EXPECT_EQ(widest->getPayloadDataSize(), 251);
  // With -4 the total would be 4 - 4 = 0, a permitted payload size. It is refused all the same, so
  // a check of the total alone would not do.
  for (int n : {-1, -4, 248}) {
    // The result is owned by the caller; the delete frees the message should the call return one
    // instead of throwing.
    EXPECT_EQ(thrownBy([n] { delete BdtpApplicationMessage::createTransferSend(0, n); }),
              "IllegalArgumentException: BdtpPacket::checkPayloadDataSize")
        << n;
  }
  EXPECT_EQ(thrownBy([] { delete BdtpApplicationMessage::createSector(0, 1, nullptr, 18); }),
            "NullPointerException: BdtpApplicationMessage::createSector");
}

TEST(BdtpPacketFactories, UnitIdsGoInTheirWireForm) {
  const std::unique_ptr<BdtpApplicationMessage> control(
      BdtpApplicationMessage::createControl(0, kSource, kDestination, 18));
  // On the wire the destination comes before the source, the reverse of the argument order. The
  // count 0x12 is 1 + 8 + 8 + 1 = 18 and matches the last argument, also 18, only by coincidence.
  Bytes expected = withUid(withUid({0x00, 0x70, 0x70, 0x12, 0x45}, kDestination), kSource);
  expected.push_back(18);
  EXPECT_EQ(contentOf(*control), expected);

  const std::unique_ptr<BdtpApplicationMessage> echo(
      BdtpApplicationMessage::createDeviceEcho(0, kSource, 3));
  // 0x0A counts the command code, the eight id bytes and the closing 3.
  expected = withUid({0x00, 0x70, 0x70, 0x0A, 0x71}, kSource);
  expected.push_back(3);
  EXPECT_EQ(contentOf(*echo), expected);

  const std::unique_ptr<BdtpOutOfBandMessage> uid(
      BdtpOutOfBandMessage::createUidMessage(4, kSource));
  // 0xC4 is the out-of-band type 0xC0 plus sequence number 4, and 0x09 counts the code and the id.
  EXPECT_EQ(contentOf(*uid), withUid({0xC4, 0x70, 0x70, 0x09, 0x05}, kSource));
}

}  // namespace
}  // namespace bdtp_packet_test
