/*
 * Runs EepromHandler against a simulated unit whose EEPROM contents can be set and inspected
 * directly through an image. Tests write through the handler and compare raw bytes at literal
 * offsets, or plant bytes and read them through the handler, so a moved field shows up. Faults
 * queued on the device make opens, reads or writes fail or fall short at a chosen moment. Those
 * tests check both the reported failure and what is left in the EEPROM.
 */
#include "matrixapp/db/EepromHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/testing/EepromTestImage.h"
#include "platform/TestUnit.h"

namespace {

using platform::FaultOp;
using Bytes = std::vector<uint8_t>;

const char kDevice[] = "/dev/i2c1a";

class EepromHandlerTest : public testing::Test {
 protected:
  // The debug switches belong to a process-wide object, so they are cleared on both sides of a
  // test; otherwise one test's logging would leak into the next.
  EepromHandlerTest() : image(unit) { Debug::instance().clearSwitches(); }
  ~EepromHandlerTest() override { Debug::instance().clearSwitches(); }

  // `after` is the number of matching operations let through first, `times` how many then fail; -1
  // goes on failing until the faults are cleared.
  void failNext(FaultOp op, unsigned after = 0, int times = 1) {
    unit.faults().add({op, kDevice, 0, after, times, EIO, -1});
  }
  // The next transfer moves at most `limit` bytes instead of failing outright.
  void shortenNext(FaultOp op, ssize_t limit) {
    unit.faults().add({op, kDevice, 0, 0, 1, EIO, limit});
  }

  platform::TestUnit unit{platform::TestUnit::Setting{"time_scale", "0.1"}};
  EepromTestImage image;
};

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A directory block whose every byte says which field it belongs to.
LdapChunk distinctChunk() {
  LdapChunk chunk;
  chunk.setLoginMode(4);
  chunk.setServer(LdapChunk::PRIMARY, LdapServer("primary.example", 389, 1));
  chunk.setServer(LdapChunk::SECONDARY, LdapServer("secondary.example", 636, 2));
  chunk.setDnsServer(0, {10, 0, 0, 1});
  chunk.setDnsServer(1, {10, 0, 0, 2});
  chunk.setDnsServer(2, {10, 0, 0, 3});
  chunk.setSearch(LdapSearch("cn=reader,dc=example", "dc=example", "pw", "uid", 2));
  return chunk;
}

}  // namespace

// In a blank part the bytes are 0xFF: counters take that as 0 and the SNMP state as disabled,
// while the raw name bytes come back unchanged.
TEST_F(EepromHandlerTest, BlankEepromReadsAsNothingSet) {
  EepromHandler eeprom;
  eeprom.loadCounters();
  for (int offset : {2016, 2023, 2024, 2025}) EXPECT_EQ(eeprom.counter(offset), 0) << offset;
  EXPECT_FALSE(eeprom.isSnmpEnabled());
  EXPECT_EQ(eeprom.readSystemUid(), Uid(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF));
  uint8_t name[4];
  ASSERT_TRUE(eeprom.readSystemNameBytes(name, 4));
  EXPECT_EQ(Bytes(name, name + 4), Bytes(4, 0xFF));
  image.poke(1360, {1});
  EXPECT_TRUE(eeprom.isSnmpEnabled());
}

TEST_F(EepromHandlerTest, CountersAreReadAtLoadCountersNotWhenBuilt) {
  image.poke(2016, {7});
  EepromHandler eeprom;
  EXPECT_EQ(eeprom.counter(EepromHandler::RESPAWN_COUNTER), 0);
  eeprom.loadCounters();
  EXPECT_EQ(eeprom.counter(EepromHandler::RESPAWN_COUNTER), 7);
}

TEST_F(EepromHandlerTest, CountersSaturateAt254) {
  for (int offset : {2016, 2023, 2024, 2025}) image.poke(offset, {253});
  EepromHandler eeprom;
  eeprom.loadCounters();
  for (int offset : {2016, 2023, 2024, 2025}) {
    EXPECT_EQ(eeprom.counter(offset), 253) << offset;
    EXPECT_TRUE(eeprom.incrementCounter(offset));
    EXPECT_EQ(image.at(offset), 254) << offset;
    // The second count succeeds without moving the value. Going on to 255 would store 0xFF, which
    // the next start would take for a blank counter and read as 0.
    EXPECT_TRUE(eeprom.incrementCounter(offset));
    EXPECT_EQ(image.at(offset), 254) << offset;
    EXPECT_EQ(eeprom.counter(offset), 254) << offset;
  }
}

TEST_F(EepromHandlerTest, BlankCounterCountsFromZero) {
  EepromHandler eeprom;
  // loadCounters was not called, so the count itself reads the byte first: 0xFF becomes 0, then 1.
  EXPECT_TRUE(eeprom.incrementCounter(EepromHandler::WATCHDOG_COUNTER));
  EXPECT_EQ(image.at(2025), 1);
  EXPECT_EQ(image.at(2024), 0xFF);  // only the counted one is written
}

TEST_F(EepromHandlerTest, UnknownCounterOffsetWritesNothing) {
  EepromHandler eeprom;
  const Bytes before = image.all();
  // 2017 lies between the respawn counter and the configuration id, and belongs to no counter.
  EXPECT_FALSE(eeprom.incrementCounter(2017));
  EXPECT_EQ(image.all(), before);
}

TEST_F(EepromHandlerTest, CounterThatCouldNotBeReadIsReadAgainBeforeCounting) {
  image.poke(2016, {100});
  failNext(FaultOp::Read);  // the start-up read of 2016
  EepromHandler eeprom;
  eeprom.loadCounters();
  EXPECT_EQ(eeprom.counter(EepromHandler::RESPAWN_COUNTER), 0);
  // The count reads the byte again and gets 100, so 101 is stored; counting from the 0 reported
  // above would have stored 1.
  EXPECT_TRUE(eeprom.incrementCounter(EepromHandler::RESPAWN_COUNTER));
  EXPECT_EQ(image.at(2016), 101);

  // With opens failing until the faults are cleared, the retry inside incrementCounter fails as
  // well, and the stored 101 must survive.
  failNext(FaultOp::Open, 0, -1);
  EepromHandler unreadable;
  unreadable.loadCounters();
  EXPECT_FALSE(unreadable.incrementCounter(EepromHandler::RESPAWN_COUNTER));
  unit.faults().clear();
  EXPECT_EQ(image.at(2016), 101);
}

TEST_F(EepromHandlerTest, DebugSwitchBlock) {
  EepromHandler eeprom;
  EXPECT_TRUE(eeprom.setDebugSwitch(5));
  EXPECT_EQ(image.at(1948), 0xEE);
  EXPECT_EQ(image.at(1953), 0x01);
  // A blank block is written whole: no byte left at 0xFF reads as set.
  Bytes expected(30, 0);
  expected[0] = 0xEE;
  expected[5] = 1;
  EXPECT_EQ(image.bytes(1948, 30), expected);

  // The block is marked by now, so this adds one byte at 1948 + 29 = 1977 and leaves switch 5 set.
  EXPECT_TRUE(eeprom.setDebugSwitch(29));
  expected[29] = 1;
  EXPECT_EQ(image.bytes(1948, 30), expected);
  uint8_t block[30];
  ASSERT_TRUE(eeprom.readDebugSwitches(block));
  EXPECT_EQ(Bytes(block, block + 30), expected);

  EXPECT_TRUE(eeprom.setDebugSwitch(0));
  EXPECT_EQ(image.bytes(1948, 30), Bytes(30, 0));

  const Bytes before = image.all();
  EXPECT_FALSE(eeprom.setDebugSwitch(30));  // 1978 is the Uid
  EXPECT_FALSE(eeprom.setDebugSwitch(-1));
  EXPECT_EQ(image.all(), before);
}

TEST_F(EepromHandlerTest, SetDebugSwitchReportsAFailedTransfer) {
  EepromHandler eeprom;
  ASSERT_TRUE(eeprom.setDebugSwitch(5));
  // The marker is the first write and passes; the second, for byte 1948 + 7 = 1955, fails and
  // leaves it at 0.
  failNext(FaultOp::Write, 1);  // the switch byte, after the marker
  EXPECT_FALSE(eeprom.setDebugSwitch(7));
  EXPECT_EQ(image.at(1955), 0);
  // Clearing is a single write of the whole block, so its failure leaves switch 5 set at 1953.
  failNext(FaultOp::Write);
  EXPECT_FALSE(eeprom.setDebugSwitch(0));
  EXPECT_EQ(image.at(1953), 1);

  const Bytes before = image.all();
  failNext(FaultOp::Read);  // the marker cannot be checked: nothing written
  EXPECT_FALSE(eeprom.setDebugSwitch(8));
  EXPECT_EQ(image.all(), before);
}

TEST_F(EepromHandlerTest, DirectoryBlockLandsOnItsFieldsAndReadsBack) {
  EepromHandler eeprom;
  const LdapChunk chunk = distinctChunk();
  ASSERT_TRUE(eeprom.writeLdapChunk(chunk));

  EXPECT_EQ(image.at(1480), 4);
  EXPECT_EQ(image.at(1481), 2);
  EXPECT_EQ(image.bytes(1482, 12), (Bytes{10, 0, 0, 1, 10, 0, 0, 2, 10, 0, 0, 3}));
  // Port 389 is 0x0185, high byte first, followed by the method; 636 below is 0x027C.
  EXPECT_EQ(image.bytes(1494, 3), (Bytes{0x01, 0x85, 1}));
  EXPECT_EQ(image.bytes(1497, 3), (Bytes{0x02, 0x7C, 2}));
  EXPECT_EQ(image.bytes(1520, 16), Bytes(chunk.data() + 1, chunk.data() + 17));
  EXPECT_EQ(image.bytes(1600, 80), Bytes(chunk.data() + 84, chunk.data() + 164));
  EXPECT_EQ(image.bytes(1680, 120), Bytes(chunk.data() + 179, chunk.data() + 299));
  EXPECT_EQ(image.bytes(1450, 30), Bytes(chunk.data() + 299, chunk.data() + 329));
  EXPECT_EQ(image.bytes(1800, 80), Bytes(chunk.data() + 329, chunk.data() + 409));
  EXPECT_EQ(image.bytes(1880, 60), Bytes(chunk.data() + 409, chunk.data() + 469));
  // The console menu's fields in between are left alone.
  EXPECT_EQ(image.bytes(1500, 20), Bytes(20, 0xFF));
  EXPECT_EQ(image.bytes(1940, 8), Bytes(8, 0xFF));

  LdapChunk back;
  ASSERT_TRUE(eeprom.readLdapChunk(back));
  EXPECT_EQ(back, chunk);
}

TEST_F(EepromHandlerTest, DirectoryBlockWriteStopsAtTheFirstFailedField) {
  EepromHandler eeprom;
  failNext(FaultOp::Write, 2);  // the third field: the primary port at 1494
  EXPECT_FALSE(eeprom.writeLdapChunk(distinctChunk()));
  EXPECT_EQ(image.at(1480), 4);
  EXPECT_EQ(image.bytes(1520, 7), Bytes({'p', 'r', 'i', 'm', 'a', 'r', 'y'}));
  // These 19 bytes, 1481 to 1499, hold the query mode, the DNS servers and both ports and methods.
  // They stay blank because the transfer ended at the third field.
  EXPECT_EQ(image.bytes(1481, 19), Bytes(19, 0xFF));
  EXPECT_EQ(image.bytes(1600, 348), Bytes(348, 0xFF));
  EXPECT_EQ(image.bytes(1450, 30), Bytes(30, 0xFF));

  // Fourteen reads pass and the fifteenth fails; one missing field is enough to fail the whole
  // block.
  failNext(FaultOp::Read, 14);  // the last field, the query mode
  LdapChunk back;
  EXPECT_FALSE(eeprom.readLdapChunk(back));
}

TEST_F(EepromHandlerTest, ShortTransfersAreFailures) {
  EepromHandler eeprom;
  const uint8_t uid[4] = {1, 2, 3, 4};
  shortenNext(FaultOp::Write, 1);
  // No debug switch is set here, yet the message must appear: failed writes are logged regardless,
  // failed reads only under CRITICAL_ERRORS.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(eeprom.writeBytes(1000, 4, uid));
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "EepromHandler::writeBytes  -  failed to write to the i2c eeprom"),
            std::string::npos);

  uint8_t buffer[8];
  shortenNext(FaultOp::Read, 7);
  EXPECT_FALSE(eeprom.readBytes(1978, 8, buffer));
  shortenNext(FaultOp::Read, 7);
  EXPECT_FALSE(eeprom.readSystemUid().isValid());
  // A transfer past the end of the part is short too.
  EXPECT_FALSE(eeprom.readBytes(2040, 16, buffer));
}

TEST_F(EepromHandlerTest, BusyDeviceIsTriedTenTimesTenMillisecondsApart) {
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  EepromHandler eeprom;
  uint8_t byte;

  // Nine failed opens leave the tenth attempt to succeed, so there are nine "trying" messages and
  // no final failure.
  failNext(FaultOp::Open, 0, 9);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(eeprom.readBytes(0, 1, &byte));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(countOf(out, "EepromHandler::openReadFd - trying to open eeprom driver\n"), 9u) << out;
  EXPECT_EQ(countOf(out, "failed to open driver"), 0u) << out;

  // Ten failures use up the attempts. There is no wait after the last one, hence nine waits and a
  // lower bound of 90 ms.
  failNext(FaultOp::Open, 0, 10);
  const uint64_t started = platform::env().nowMs();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(eeprom.writeBytes(0, 1, &byte));
  out = testing::internal::GetCapturedStdout();
  EXPECT_GE(platform::env().nowMs() - started, 90u);  // nine waits of 10 ms
  EXPECT_EQ(countOf(out, "EepromHandler::openWriteFd - trying to open eeprom driver\n"), 10u)
      << out;
  EXPECT_EQ(countOf(out, "EepromHandler::openWriteFd - failed to open driver\n"), 1u) << out;
  EXPECT_EQ(image.at(0), 0xFF);
}

TEST_F(EepromHandlerTest, IdentityAndConfigIdFields) {
  EepromHandler eeprom;
  const Uid uid(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x05, 0x20, 0x10);
  ASSERT_TRUE(eeprom.writeSystemUid(uid));
  EXPECT_EQ(image.bytes(1978, 8), (Bytes{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x05, 0x20, 0x10}));
  EXPECT_EQ(eeprom.readSystemUid(), uid);

  ASSERT_TRUE(eeprom.writeSystemName(WideName("Rack 7")));
  EXPECT_EQ(image.bytes(1986, 4), (Bytes{0x00, 'R', 0x00, 'a'}));
  // A character takes two bytes, high byte first: six characters fill 1986 to 1997, and the
  // remaining 18 of the 30 bytes are zero.
  EXPECT_EQ(image.bytes(1998, 18), Bytes(18, 0));
  EXPECT_EQ(eeprom.readSystemName(), WideName("Rack 7"));

  image.poke(2018, {0x0A, 0x1B, 0x2C});
  uint8_t id[3];
  ASSERT_TRUE(eeprom.readConfigId(id));
  EXPECT_EQ(Bytes(id, id + 3), (Bytes{0x0A, 0x1B, 0x2C}));
}
