// The data-link device of the update engine on a simulated unit: the
// socket's streams on "/dev/dloutN" exchange frames with a simulated
// station plugged into the link.
#include "matrixapp/update/engine/BdtpSocket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "lib/io/ByteArrayInputStream.h"
#include "matrixapp/testing/WaitUntil.h"
#include "matrixapp/update/engine/BdtpAcknowledge.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"
#include "platform/DeviceRequests.h"
#include "platform/TestUnit.h"
#include "sim/SimUserStation.h"

namespace bdtp_socket_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::contentOf;
using bdtp_test::thrownBy;
using classlib::testsupport::bytesOf;

// Unit milliseconds: with the unit's time scale of 0.1 a tenth of that in
// real time, and bounded so no test waits for ever on a silent link.
constexpr int kTestReadTimeoutMs = 30000;
// Passed straight to the peer's calls, so the unit's time scale does not shorten it.
constexpr int kAnswerMs = 5000;  // real time a peer waits for an answer

const Uid kSwitchUid(0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20, 0x01);

// Gives each test its own simulated unit with the links started, and helpers to parse a received
// frame and to read back what the driver was asked. The tests open their sockets and plug in their
// stations themselves.
class BdtpSocketOnUnit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(unit_.env().startLinks()); }

  // The next frame the socket receives, as a packet.
  static std::unique_ptr<BdtpPacket> receive(BdtpSocket& socket) {
    uint8_t buffer[BdtpPacket::kMaxLength];
    // Blocks until a whole frame has come or the read time-out expires, so callers first replace
    // the opening time-out of -1; otherwise a missing frame would hang the test.
    const int n = socket.getInputStream()->read(buffer, sizeof buffer);
    std::unique_ptr<BdtpPacket> packet(new BdtpPacket);
    // Bounded to the n bytes received, so the parser cannot run into the unused rest of the
    // buffer.
    classlib::ByteArrayInputStream content(buffer, n);
    packet->readFrom(&content);
    return packet;
  }

  // The driver requests logged for `device`, in order.
  std::vector<std::string> requests(const std::string& device, const std::string& what) {
    std::vector<std::string> found;
    const std::string log = unit_.readFile("var/log/devices.log");
    // The space after the device name keeps "/dev/dlout1" from matching a line about
    // "/dev/dlout12".
    const std::string request = device + " " + what;
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find('\n', start);
      // A last line without a newline still counts.
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      const size_t at = line.find(request);
      // Cuts off everything up to the device name and the space after it. For "/dev/dlout3" that
      // is 11 + 1 characters from the match, which leaves "set read time-out -1 -> 0".
      if (at != std::string::npos) found.push_back(line.substr(at + device.size() + 1));
      start = end + 1;
    }
    return found;
  }

  platform::TestUnit unit_{{"time_scale", "0.1"}};
};

TEST_F(BdtpSocketOnUnit, OpensWithTheDriversTimeOuts) {
  BdtpSocket socket("/dev/dlout3");
  EXPECT_EQ(bytesOf(socket.toString()), "BdtpSocket[deviceName=/dev/dlout3]");
  EXPECT_EQ(bytesOf(socket.getDeviceName()), "/dev/dlout3");
  // Comparing the whole list also proves that opening sends the request just once.
  EXPECT_EQ(requests("/dev/dlout3", "set read time-out"),
            std::vector<std::string>{"set read time-out -1 -> 0"});
  EXPECT_EQ(requests("/dev/dlout3", "set write time-out"),
            std::vector<std::string>{"set write time-out 300 -> 0"});
}

TEST_F(BdtpSocketOnUnit, AnswersAStationsPollWithTheWorkedFrame) {
  BdtpSocket socket("/dev/dlout0");
  // The opening value of -1 would let a lost poll block the test for ever.
  socket.setReadTimeout(kTestReadTimeoutMs);
  sim::SimLinkPeer station(unit_.folder(), "dlout0");
  ASSERT_TRUE(station.plugIn());
  ASSERT_TRUE(station.sendPoll(7));

  const std::unique_ptr<BdtpPacket> poll = receive(socket);
  EXPECT_EQ(poll->getType(), BdtpPacket::kPoll);
  EXPECT_EQ(poll->getSequenceNumber(), 7);
  // The acknowledge goes out under the poll's own sequence number, here 7.
  BdtpAcknowledge(poll->getSequenceNumber(), BdtpAcknowledge::kAckIdle)
      .writeTo(socket.getOutputStream());

  const std::optional<sim::LinkFrame> answer = station.receiveFrame(kAnswerMs);
  ASSERT_TRUE(answer);
  // The eight bytes add up to 0x300, so their low byte is zero. The parentheses around the braces
  // keep the commas from splitting the macro's arguments.
  EXPECT_EQ(answer->wire, (Bytes{0x9B, 0x87, 0x60, 0x60, 0x01, 0x04, 0x7D, 0x9C}));
  EXPECT_TRUE(answer->valid);
  EXPECT_TRUE(answer->isAck(BdtpAckCode::AckIdle));
}

TEST_F(BdtpSocketOnUnit, ExchangesMessagesWithASimulatedStation) {
  BdtpSocket socket("/dev/dlout4");
  socket.setReadTimeout(kTestReadTimeoutMs);
  sim::SimUserStation station(unit_.folder(), 5);
  ASSERT_TRUE(station.plugIn());

  // The socket's side: acknowledge the station's message, then answer its
  // poll with a device echo under the poll's sequence number.
  Bytes received;
  // Written by the socket's thread and read by the test only after join(), as is `received`; that
  // order is what makes sharing them without a lock correct.
  std::string failure;
  // The socket needs its own thread because deliver() and poll() below wait for answers that it
  // has to give meanwhile.
  std::thread socketSide([&] {
    // Turns an exception into text. One that left the thread's function would end the whole test
    // process.
    failure = thrownBy([&] {
      const std::unique_ptr<BdtpPacket> message = receive(socket);
      received = contentOf(*message);
      BdtpAcknowledge(message->getSequenceNumber(), BdtpAcknowledge::kAckOk)
          .writeTo(socket.getOutputStream());
      const std::unique_ptr<BdtpPacket> poll = receive(socket);
      const std::unique_ptr<BdtpApplicationMessage> echo(
          BdtpApplicationMessage::createDeviceEcho(0, kSwitchUid, 9));
      // Has to be set before writeTo(), which puts the message on the wire.
      echo->setSequenceNumber(poll->getSequenceNumber());
      echo->writeTo(socket.getOutputStream());
    });
  });

  // The last byte equals the leader code. Sent bare it would restart the frame in the reader, so
  // its arrival below shows that it crossed the link escaped.
  const Bytes packet = {0x70, 0x70, 0x02, 0x71, 0x9B};
  EXPECT_EQ(station.deliver(packet), BdtpAckCode::AckOk);
  const std::optional<sim::LinkFrame> answer = station.poll(12, kAnswerMs);
  // Must come before the checks, which read what the thread wrote.
  socketSide.join();

  EXPECT_EQ(failure, "nothing");
  // The content has a 0x01 in front of the five bytes delivered.
  EXPECT_EQ(received, (Bytes{0x01, 0x70, 0x70, 0x02, 0x71, 0x9B}));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->valid);
  EXPECT_TRUE(answer->isApplicationMessage());
  Bytes echo = {0x70, 0x70, 0x0A, 0x71};
  // The expected echo is four fixed bytes, the switch's Uid and the 9 given to createDeviceEcho().
  echo.insert(echo.end(), kSwitchUid.data(), kSwitchUid.data() + Uid::kSize);
  echo.push_back(9);
  EXPECT_EQ(answer->payload, echo);
  for (const std::string& problem : station.problems()) ADD_FAILURE() << problem;
}

TEST_F(BdtpSocketOnUnit, FlushInputDropsWhatWasReceivedAndKeepsTheReadTimeOut) {
  BdtpSocket socket("/dev/dlout1");
  sim::SimLinkPeer station(unit_.folder(), "dlout1");
  ASSERT_TRUE(station.plugIn());
  // A second descriptor on the same device lets the test ask how many bytes wait there without
  // reading through the socket.
  const int probe = platform::env().open("/dev/dlout1", O_RDWR);
  ASSERT_GE(probe, 0);
  ASSERT_TRUE(station.sendPoll(3));
  // The poll has to arrive first: flushInput() gives up after 10 unit milliseconds of silence and
  // could otherwise end before there is anything to drop.
  EXPECT_TRUE(waitUntil([probe] {
    return platform::env().ioctlValue(probe, platform::req::kLinkBytesAvailable, 0) > 0;
  }));

  socket.flushInput();
  EXPECT_EQ(platform::env().ioctlValue(probe, platform::req::kLinkBytesAvailable, 0), 0);
  // The opening value, the short one for the flush, and the opening value put back.
  EXPECT_EQ(requests("/dev/dlout1", "set read time-out"),
            (std::vector<std::string>{"set read time-out -1 -> 0", "set read time-out 10 -> 0",
                                      "set read time-out -1 -> 0"}));
  platform::env().close(probe);

  socket.setReadTimeout(kTestReadTimeoutMs);
  ASSERT_TRUE(station.sendPoll(9));
  // Number 9 and not 3: the flushed poll left nothing behind, and the link still receives.
  EXPECT_EQ(receive(socket)->getSequenceNumber(), 9);

  socket.flushInput();  // on a silent line: one short time-out
  // The value put back is the one set last, 30000, and not the opening -1.
  EXPECT_EQ(requests("/dev/dlout1", "set read time-out").back(),
            "set read time-out " + std::to_string(kTestReadTimeoutMs) + " -> 0");
}

TEST_F(BdtpSocketOnUnit, AReadTimeOutOfTheDriverPassesThrough) {
  BdtpSocket socket("/dev/dlout2");
  socket.setReadTimeout(20);
  uint8_t buffer[BdtpPacket::kMaxLength];
  // The driver's time-out crosses the buffering and the packet stream with its class and message
  // unchanged.
  EXPECT_EQ(thrownBy([&] { socket.getInputStream()->read(buffer, sizeof buffer); }),
            "InterruptedIoException: DataLinkInputStream::read(Ubyte[], int): timeout expired");
}

TEST_F(BdtpSocketOnUnit, ClosingIsFinal) {
  BdtpSocket socket("/dev/dlout0");
  socket.close();
  // Finds the descriptor already at -1 and returns; a throw here would fail the test.
  socket.close();
  uint8_t buffer[BdtpPacket::kMaxLength];
  // The stream object outlives close(), so the call is valid and ends at the closed test before it
  // reaches the device.
  EXPECT_EQ(thrownBy([&] { socket.getInputStream()->read(buffer, sizeof buffer); }),
            "IoException: BdtpRawPacketInputStream::checkStatus: stream closed");
  EXPECT_EQ(thrownBy([&] {
              BdtpAcknowledge(1, BdtpAcknowledge::kAckOk).writeTo(socket.getOutputStream());
            }),
            "IoException: BdtpPacketOutputStream::checkStatus: data link closed");
}

// The lowest descriptor number free now: the one the next open gets.
int lowestFreeDescriptor() {
  // dup() returns the lowest free number; closing it at once leaves that number free again.
  const int fd = ::dup(0);
  ::close(fd);
  return fd;
}

TEST_F(BdtpSocketOnUnit, AFailedOpeningLeavesNoDescriptorOpen) {
  const auto failedOpening = [this] {
    // The write time-out is the second request of init(), so the descriptor is already open when
    // it fails and only the handler in init() can close it.
    unit_.faults().add(
        {platform::FaultOp::Ioctl, "/dev/dlout0", platform::req::kLinkSetWriteTimeout, 0, 1, EIO});
    EXPECT_EQ(thrownBy([] { BdtpSocket socket("/dev/dlout0"); }),
              "IoException: BdtpSocket::init: failed to set write timeout for /dev/dlout0 "
              "Input/output error");
  };
  // The simulated unit keeps a closed link's descriptors for its next
  // opens: counted from the second failed opening, a leak still shows.
  failedOpening();
  const int before = lowestFreeDescriptor();
  failedOpening();
  // A descriptor kept by the second failed opening would occupy this number, and the next free one
  // would be higher.
  EXPECT_EQ(lowestFreeDescriptor(), before);
}

// Tests the two data-link streams without a socket: the fixture opens the device, owns the
// descriptor and holds the other end of the link as peer_.
class DataLinkStreams : public BdtpSocketOnUnit {
 protected:
  void SetUp() override {
    // The links must run before the device is opened and a peer plugged in.
    BdtpSocketOnUnit::SetUp();
    fd_ = platform::env().open("/dev/dlout6", O_RDWR);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(platform::env().ioctlValue(fd_, platform::req::kLinkSetReadTimeout,
                                         static_cast<unsigned long>(kTestReadTimeoutMs)),
              0);
    descriptor_.setNativeHandle(fd_);
    peer_ = unit_.plug("/dev/dlout6");
    ASSERT_TRUE(peer_.connected());
  }
  // The fixture closes the device, because closing the streams leaves it open.
  void TearDown() override { platform::env().close(fd_); }

  int fd_ = -1;
  classlib::NativeFileDescriptor descriptor_;
  platform::LinkPeer peer_;
};

TEST_F(DataLinkStreams, BytesGoBothWaysAndClosingLeavesTheDeviceOpen) {
  // Input first: once its bytes arrived, the unit has taken the peer in.
  DataLinkInputStream in(descriptor_);
  ASSERT_TRUE(peer_.send("\x01\x02\x03", 3));
  EXPECT_TRUE(waitUntil([&in] { return in.available() == 3; }));
  EXPECT_EQ(in.read(), 1);
  uint8_t rest[8] = {};
  // Asks for 8 bytes and gets the 2 that are there: a read returns what has arrived and does not
  // wait for a full buffer.
  EXPECT_EQ(in.read(rest, 8), 2);
  EXPECT_EQ(Bytes(rest, rest + 2), (Bytes{0x02, 0x03}));

  DataLinkOutputStream out(descriptor_);
  // Only the low byte goes out: 0x19C is sent as 0x9C, the first byte expected below.
  out.write(0x19C);
  const uint8_t frame[3] = {0x9B, 0x00, 0x9C};
  out.write(frame, 3);
  uint8_t got[8] = {};
  size_t n = 0;
  // The bytes may come in several pieces. A pass that goes on adds at least one, so four passes
  // are enough for the four bytes.
  for (int i = 0; i < 4 && n < 4; ++i) {
    const ssize_t more = peer_.receive(got + n, sizeof got - n, kAnswerMs);
    if (more <= 0) break;
    n += static_cast<size_t>(more);
  }
  EXPECT_EQ(Bytes(got, got + n), (Bytes{0x9C, 0x9B, 0x00, 0x9C}));

  in.close();
  out.close();
  // Zero because the three bytes sent were read above; the request itself still reaches the
  // driver.
  EXPECT_EQ(in.available(), 0);  // no closed test there: the device stays open
  EXPECT_EQ(thrownBy([&in] { in.read(); }),
            "IoException: DataLinkInputStream::checkStatus: data link closed");
}

}  // namespace
}  // namespace bdtp_socket_test
