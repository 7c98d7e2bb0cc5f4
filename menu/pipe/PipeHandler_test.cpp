// The menu's pipe link to the main application: the notification byte for
// byte, what waits in the input dropped when the link is built, the
// receive side of a header, and the failures a sender sees.
#include "menu/pipe/PipeHandler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "menu/MenuSettings.h"
#include "menu/testsupport/MainAppPipePeer.h"
#include "platform/TestUnit.h"

namespace pipe_handler_test {
namespace {

using classlib::CorvaneUid;
using classlib::IoException;
using classlib::testsupport::throwsExactly;
using menu_testsupport::MainAppPipePeer;

const CorvaneUid kUnit(0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x20, 0x00, true);
const std::string kNotification(
    "\x00\x00\x00\x0A\x01\x02\x00\x00\x00\x15"
    "\x60\x60\x12\x45"
    "\x01\x02\x03\x04\x05\x06\x20\x00"
    "\x01\x00\x00\x00\x00\x00\x77\x00"
    "\x53",
    31);

// Builds the ten header bytes, with explicit counts because of the zeros. The data length fills
// just the last byte: header(3, 5) announces protocol 3 and five bytes of data.
std::string header(char protocol, char length) {
  return std::string("\0\0\0\x0A\x01", 5) + protocol + std::string(3, '\0') + length;
}

class PipeHandlerTest : public ::testing::Test {
 protected:
  // The wait limit must be in the settings before a test builds its handler, because the default
  // constructor reads it there.
  void SetUp() override {
    ASSERT_TRUE(menu_testsupport::setMainAppWait(unit_.folder(),
                                                 menu_testsupport::kLoadProofMainAppWaitMs));
  }

  platform::TestUnit unit_{{"time_scale", "0.01"}};
};

TEST_F(PipeHandlerTest, SendsTheSnmpNotificationByteForByte) {
  MainAppPipePeer mainApp(unit_.folder());
  PipeHandler handler;
  handler.setUid(kUnit);
  handler.sendControl(PipeHandler::kUpdateSnmpSettings);
  ASSERT_TRUE(mainApp.waitForBytes(31));
  // The second message goes through the same header and packet objects, refilled, and must equal
  // the first: 31 + 31 = 62 bytes.
  handler.sendControl(PipeHandler::kUpdateSnmpSettings);
  ASSERT_TRUE(mainApp.waitForBytes(62));
  EXPECT_EQ(mainApp.received(), kNotification + kNotification);
}

TEST_F(PipeHandlerTest, AUnitWhoseIdentifierIsNotProgrammedIsAddressedAsThisSwitch) {
  MainAppPipePeer mainApp(unit_.folder());
  PipeHandler handler;
  // setUid() goes by isValid(), not by the FF bytes, and puts kThisSwitchUid in their place, hence
  // the F2 in the seventh destination byte below.
  handler.setUid(CorvaneUid(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, false));
  handler.sendControl(PipeHandler::kUpdateSnmpSettings);
  ASSERT_TRUE(mainApp.waitForBytes(31));
  EXPECT_EQ(mainApp.received(), std::string("\x00\x00\x00\x0A\x01\x02\x00\x00\x00\x15"
                                            "\x60\x60\x12\x45"
                                            "\x00\x00\x00\x00\x00\x00\xF2\x00"
                                            "\x01\x00\x00\x00\x00\x00\x77\x00"
                                            "\x53",
                                            31));
}

TEST_F(PipeHandlerTest, DropsWhatWaitsInItsInputWhenBuilt) {
  // A reader of our own lets the stand-in write before the handler exists.
  const std::string input = unit_.file("dev/serialFromMainApp");
  // O_NONBLOCK lets this open return although no writer is there yet. It also makes a read of the
  // empty pipe fail with EAGAIN later instead of waiting.
  const int early = ::open(input.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(early, 0);
  MainAppPipePeer mainApp(unit_.folder());
  ASSERT_TRUE(mainApp.waitUntil([&] { return mainApp.writeOpen(); }, 10000));
  // The drain asks for 128 bytes at a time, so after these 100 it asks for the other 28, finds the
  // pipe empty and stops.
  ASSERT_TRUE(mainApp.write(std::string(100, 'm')));

  PipeHandler handler;
  char byte;
  errno = 0;
  EXPECT_EQ(::read(early, &byte, 1), -1);
  EXPECT_EQ(errno, EAGAIN);  // empty, the writer still there
  ::close(early);

  // What comes later stays for whoever reads it.
  ASSERT_TRUE(mainApp.write(header(2, 3) + "abc"));
  // This takes the ten header bytes and leaves "abc" in the pipe.
  EXPECT_EQ(handler.receivePipePacketHeader(2).getDataLength(), 3);
}

TEST_F(PipeHandlerTest, AHeaderOfAnotherProtocolIsSkippedWithItsData) {
  // Declared outside the block so that it outlives the peer. Its open read end keeps the unread
  // bytes in the pipe after the writer has closed.
  std::unique_ptr<PipeHandler> handler;
  {
    MainAppPipePeer mainApp(unit_.folder());
    handler = std::make_unique<PipeHandler>();
    // Written after the handler was built, or the constructor would drop it. It holds a message to
    // refuse, one to accept with the data "x", and two loose bytes.
    ASSERT_TRUE(mainApp.write(header(3, 5) + "12345" + header(2, 1) + "x" + "ab"));
  }
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { handler->receivePipePacketHeader(2); },
                                 "PipeHandler::receivePipePacketHeader: unexpected protocol"));
  // This succeeds because the five data bytes went with the refused header. Otherwise "1234" would
  // be read as the header length and refused.
  EXPECT_EQ(handler->receivePipePacketHeader(2).getDataLength(), 1);
  // Takes the "x". The skip of five that follows gets "ab" and meets the end of the pipe with
  // three bytes still owed.
  handler->skip(1);
  // The writer has closed its end: two bytes are there, not five.
  EXPECT_TRUE(
      throwsExactly<classlib::EofException>([&] { handler->skip(5); }, "PipeHandler::skip"));
}

TEST_F(PipeHandlerTest, SendingFailsWithoutAValidUnitUidOrAReader) {
  MainAppPipePeer mainApp(unit_.folder());
  PipeHandler handler;
  // No Uid has been set yet. The packet is built before its header is written, so this failure
  // puts nothing into the pipe, as the last check confirms.
  EXPECT_TRUE(throwsExactly<classlib::RuntimeException>(
      [&] { handler.sendControl(PipeHandler::kUpdateSnmpSettings); },
      "CorvaneUid::writeTo: invalid UID"));
  handler.setUid(kUnit);
  // With the reader gone, the first header write already fails.
  mainApp.goAway();
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { handler.sendControl(PipeHandler::kUpdateSnmpSettings); },
                                 "PipeSocket::PipeOutStream::write"));
  EXPECT_EQ(mainApp.received(), "");
}

TEST_F(PipeHandlerTest, WithoutTheMainApplicationTheHandlerCannotBeBuilt) {
  ASSERT_TRUE(
      menu_testsupport::setMainAppWait(unit_.folder(), MenuSettings::kDefaultMainAppWaitMs));
  // With neither pipe open, the input is checked first, so it is the one named in the exception.
  EXPECT_TRUE(throwsExactly<classlib::IllegalStateException>(
      [] { PipeHandler handler; }, "PipeSocket::waitForSocketReady: inputStream closed"));
}

}  // namespace
}  // namespace pipe_handler_test
