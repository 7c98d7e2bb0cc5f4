// UDP sockets on loopback through a simulated unit's platform: automatic
// binding, round trips with the sender's address and port, connected
// sockets, time-outs, refused ports and states, and the system refusing
// the socket's calls.
#include "menu/network/DatagramSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "lib/testsupport/ThrowsExactly.h"
#include "platform/RealEnv.h"
#include "platform/TestUnit.h"

namespace datagram_socket_test {
namespace {

using classlib::IllegalArgumentException;
using classlib::IoException;
using classlib::NullPointerException;
using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;

// The bytes 7F 00 00 01, which is 127.0.0.1.
constexpr uint32_t kLoopback = 0x7F000001;
// Long enough for a loopback datagram to arrive, yet a lost one fails the test instead of blocking
// it forever.
constexpr int kArrivalLimitMs = 5000;

// A receiver bound to 127.0.0.1 with a port of the system's choice.
class Receiver {
 public:
  Receiver() {
    InetAddress loopback(kLoopback);
    // Port 0 avoids clashes with other sockets on the machine; tests read the chosen port with
    // getLocalPort().
    socket.bind(loopback, 0);
    socket.setSoTimeout(kArrivalLimitMs);
  }
  // The next datagram's bytes, with its sender in `from`.
  std::string receive(DatagramPacket& from) {
    // Gives the packet the full 64 bytes of room each time, because a receive shrinks its length.
    // The packet points into this receiver afterwards, whatever buffer it was made with, so its
    // data must not be used once the receiver is gone.
    from.setData(buffer_, sizeof buffer_);
    socket.receive(&from);
    return std::string(reinterpret_cast<char*>(buffer_), static_cast<size_t>(from.getLength()));
  }

  DatagramSocket socket;

 private:
  uint8_t buffer_[64] = {};
};

// Keeps a text and the packet pointing into it together. The order of the members matters: bytes
// is declared first, so it is filled before data() and size() are used to build the packet. The
// text must not be empty, since a packet refuses length 0.
struct Outgoing {
  explicit Outgoing(std::string text) : bytes(std::move(text)), packet(data(), size()) {}
  uint8_t* data() { return reinterpret_cast<uint8_t*>(&bytes[0]); }
  int size() const { return static_cast<int>(bytes.size()); }
  void to(uint32_t address, int port) {
    packet.setAddress(InetAddress(address));
    packet.setPort(port);
  }

  std::string bytes;
  DatagramPacket packet;
};

// The test framework makes a new fixture for each test, so no test sees another's unit or scratch
// bytes.
class DatagramSocketTest : public ::testing::Test {
 protected:
  platform::TestUnit unit_{{"time_scale", "0.1"}};
  uint8_t scratch_[8] = {};
};

// Follows one datagram to the receiver and an answer back, using the address and port the first
// receive reported.
TEST_F(DatagramSocketTest, ANeverBoundSenderBindsToAnyAddressAndIsSeenAsTheSender) {
  Receiver receiver;
  EXPECT_TRUE(receiver.socket.isBound());
  EXPECT_EQ(bytesOf(receiver.socket.getLocalAddress().getHostAddress()), "127.0.0.1");
  // The port is the destination of everything below, so the test stops here if there is none.
  ASSERT_GT(receiver.socket.getLocalPort(), 0);

  DatagramSocket sender;
  EXPECT_FALSE(sender.isBound());
  EXPECT_EQ(sender.getLocalPort(), -1);
  Outgoing hello("hello");
  hello.to(kLoopback, receiver.socket.getLocalPort());
  // This send is what binds the sender; the checks before and after it show the change from -1 to
  // a real port.
  sender.send(&hello.packet);
  EXPECT_TRUE(sender.isBound());
  EXPECT_FALSE(sender.isConnected());
  EXPECT_EQ(bytesOf(sender.getLocalAddress().getHostAddress()), "0.0.0.0");
  EXPECT_GT(sender.getLocalPort(), 0);

  // The length 1 only satisfies the constructor, which refuses 0; Receiver::receive() puts in its
  // own buffer.
  DatagramPacket from(scratch_, 1);
  EXPECT_EQ(receiver.receive(from), "hello");
  EXPECT_EQ(bytesOf(from.getAddress().getHostAddress()), "127.0.0.1");
  EXPECT_EQ(from.getPort(), sender.getLocalPort());

  // The answer goes back to the sender's address and port; a buffer too
  // small keeps the datagram's first bytes.
  Outgoing answer("answer");
  answer.to(from.getAddress().toValue(), from.getPort());
  receiver.socket.send(&answer.packet);
  uint8_t small[3] = {};
  DatagramPacket reply(small, sizeof small);
  // A new socket waits without limit, so this one needs a limit of its own before it receives.
  sender.setSoTimeout(kArrivalLimitMs);
  sender.receive(&reply);
  EXPECT_EQ(reply.getLength(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 3), "ans");
  EXPECT_EQ(reply.getPort(), receiver.socket.getLocalPort());
}

// An empty datagram is valid UDP, but the packet cannot hold a length of 0.
TEST_F(DatagramSocketTest, AnEmptyDatagramEndsTheReceiveWithAnInvalidLength) {
  Receiver receiver;
  platform::Env& env = platform::env();
  // The empty datagram goes out through the platform directly, since no DatagramPacket can be made
  // for it.
  const int raw = env.datagramSocket(0);
  ASSERT_GE(raw, 0);
  const platform::SocketAddress to{kLoopback,
                                   static_cast<uint16_t>(receiver.socket.getLocalPort())};
  ASSERT_EQ(env.sendDatagram(raw, "", 0, &to), 0);
  env.close(raw);
  DatagramPacket packet(scratch_, sizeof scratch_);
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { receiver.socket.receive(&packet); },
                                                      "DatagramPacket::setData: invalid length"));
  // setData() throws before it stores anything, so the length is still the 8 bytes of room.
  EXPECT_EQ(packet.getLength(), static_cast<int>(sizeof scratch_));
}

TEST_F(DatagramSocketTest, AReceiveWithNothingToReceiveRunsOutOfTime) {
  Receiver receiver;
  // Short, because this wait is meant to run out in full.
  receiver.socket.setSoTimeout(200);
  DatagramPacket packet(scratch_, sizeof scratch_);
  EXPECT_TRUE(throwsExactly<classlib::InterruptedIoException>(
      [&] { receiver.socket.receive(&packet); }, "DatagramSocket::waitTimeout"));
  // The negative value is refused before it is stored, so the earlier time-out stays in force.
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
      [&] { receiver.socket.setSoTimeout(-1); }, "DatagramSocket::setSoTimeout: negative timeout"));

  // The socket still receives what comes later.
  DatagramSocket sender;
  Outgoing late("late");
  late.to(kLoopback, receiver.socket.getLocalPort());
  sender.send(&late.packet);
  // Back to the long limit, so that a slow arrival does not fail the test.
  receiver.socket.setSoTimeout(kArrivalLimitMs);
  DatagramPacket from(scratch_, 1);
  EXPECT_EQ(receiver.receive(from), "late");
}

// Covers the port range for both calls, then a second bind of one socket and a bind to a port
// another socket holds.
TEST_F(DatagramSocketTest, PortsOutsideTheRangeAndSecondBindsAreRefused) {
  DatagramSocket socket;
  InetAddress loopback(kLoopback);
  const InetAddress peer(kLoopback);
  // Cut to 16 bits these would become 4464, 65535 and 0, all usable ports, so only the range check
  // can refuse them.
  for (int port : {70000, -1, 65536}) {
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
        [&] { socket.bind(loopback, port); },
        "DatagramSocket::bind: invalid port: " + std::to_string(port)));
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
        [&] { socket.connect(peer, port); },
        "DatagramSocket::connect: invalid port: " + std::to_string(port)));
  }
  // The refused calls left the socket unbound, which is why the bind that follows succeeds.
  EXPECT_FALSE(socket.isBound());
  socket.bind(loopback, 0);
  EXPECT_TRUE(throwsExactly<IoException>([&] { socket.bind(loopback, 0); },
                                         "DatagramSocket::bind: socket already bound"));
  DatagramSocket other;
  // Both sockets ask for the same address and port, so the system refuses the second. The expected
  // text comes from strerror(), as the code's own does, and so fits the machine's wording.
  EXPECT_TRUE(throwsExactly<IoException>(
      [&] { other.bind(loopback, socket.getLocalPort()); },
      std::string("DatagramSocket::bind: ") + std::strerror(EADDRINUSE)));
  EXPECT_FALSE(other.isBound());
}

// Checks the sending side first, with wrong, missing and matching addresses, and then the
// receiving side against a third socket.
TEST_F(DatagramSocketTest, AConnectedSocketSendsOnlyToItsPeer) {
  Receiver receiver;
  const int port = receiver.socket.getLocalPort();
  DatagramSocket sender;
  sender.connect(InetAddress(kLoopback), port);
  EXPECT_TRUE(sender.isConnected());
  // No bind() was called: connect() bound the socket itself.
  EXPECT_TRUE(sender.isBound());

  struct Mismatch {
    uint32_t address;
    int port;
  };
  for (const Mismatch& m : {Mismatch{kLoopback, port + 1}, Mismatch{kLoopback + 1, port}}) {
    Outgoing wrong("wrong");
    wrong.to(m.address, m.port);
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
        [&] { sender.send(&wrong.packet); },
        "DatagramSocket::send: connected address other than packet address"));
  }
  Outgoing unaddressed("first");
  sender.send(&unaddressed.packet);
  // The send filled the peer's address and port into the packet itself, where the caller can see
  // them.
  EXPECT_EQ(unaddressed.packet.getAddress().toValue(), kLoopback);
  EXPECT_EQ(unaddressed.packet.getPort(), port);
  Outgoing addressed("second");
  addressed.to(kLoopback, port);
  sender.send(&addressed.packet);

  DatagramPacket from(scratch_, 1);
  // Getting "first" as the first datagram also shows that the refused ones never went out.
  EXPECT_EQ(receiver.receive(from), "first");
  EXPECT_EQ(from.getPort(), sender.getLocalPort());
  EXPECT_EQ(receiver.receive(from), "second");

  // Connected, the receiver takes only its peer's datagrams.
  receiver.socket.connect(InetAddress(kLoopback), sender.getLocalPort());
  DatagramSocket stranger;
  Outgoing ignored("ignored");
  ignored.to(kLoopback, port);
  // Sent before the peer's datagram, so without the filter it would be received first and fail the
  // check below.
  stranger.send(&ignored.packet);
  Outgoing fromPeer("peer");
  sender.send(&fromPeer.packet);
  EXPECT_EQ(receiver.receive(from), "peer");
  EXPECT_EQ(from.getPort(), sender.getLocalPort());
}

// Closes twice, then tries each operation with arguments that are otherwise valid, so that only
// the closed state can refuse them.
TEST_F(DatagramSocketTest, AClosedSocketRefusesEveryUseAndClosesOnce) {
  DatagramSocket socket;
  socket.close();
  socket.close();
  EXPECT_TRUE(socket.isClosed());
  InetAddress any(0u);
  DatagramPacket packet(scratch_, sizeof scratch_);
  EXPECT_TRUE(throwsExactly<IoException>([&] { socket.bind(any, 0); },
                                         "DatagramSocket::bind: socket already closed"));
  // Port 9 just has to be in range, since the port is checked before the closed state; nothing is
  // sent there.
  EXPECT_TRUE(throwsExactly<IoException>([&] { socket.connect(any, 9); },
                                         "DatagramSocket::connect: socket already closed"));
  EXPECT_TRUE(throwsExactly<IoException>([&] { socket.send(&packet); },
                                         "DatagramSocket::send: socket already closed"));
  EXPECT_TRUE(throwsExactly<IoException>([&] { socket.receive(&packet); },
                                         "DatagramSocket::receive: socket already closed"));
  // The packet is checked before the closed state, so a missing packet is still reported as such
  // on a closed socket.
  EXPECT_TRUE(
      throwsExactly<NullPointerException>([&] { socket.send(nullptr); }, "DatagramSocket::send"));
  EXPECT_TRUE(throwsExactly<NullPointerException>([&] { socket.receive(nullptr); },
                                                  "DatagramSocket::receive"));
  EXPECT_FALSE(socket.isBound());
}

// The machine's sockets, with the calls a test names refused.
class RefusingEnv : public platform::RealEnv {
 public:
  // Each environment refuses one kind of call and passes the others on to the real system, so a
  // test reaches the chosen failure through working steps.
  enum Refusal { kNone, kProtocol, kSocket, kSocketName, kShortSend, kReceive, kWait };
  explicit RefusingEnv(Refusal refusal) : refusal_(refusal) {}

  int protocolNumber(const std::string& name) override {
    // Returns -1 without setting errno, as the socket reports this failure with a fixed text.
    return refusal_ == kProtocol ? -1 : RealEnv::protocolNumber(name);
  }
  int datagramSocket(int protocol) override {
    return refusal_ == kSocket ? fail(EMFILE) : RealEnv::datagramSocket(protocol);
  }
  int socketName(int fd, platform::SocketAddress& local) override {
    return refusal_ == kSocketName ? fail(EBADF) : RealEnv::socketName(fd, local);
  }
  ssize_t sendDatagram(int fd, const void* data, size_t count,
                       const platform::SocketAddress* to) override {
    // Really sends, but one byte less, so the returned count falls short of what the caller asked
    // for: 2 of the 3 bytes of "cut".
    return RealEnv::sendDatagram(fd, data, refusal_ == kShortSend ? count - 1 : count, to);
  }
  ssize_t receiveDatagram(int fd, void* data, size_t room, platform::SocketAddress* from) override {
    return refusal_ == kReceive ? fail(EIO) : RealEnv::receiveDatagram(fd, data, room, from);
  }
  int waitReadable(int fd, uint64_t unitMs) override {
    return refusal_ == kWait ? fail(EINVAL) : RealEnv::waitReadable(fd, unitMs);
  }

 private:
  // Fails the way a system call does: errno holds the reason and the result is -1.
  static int fail(int error) {
    errno = error;
    return -1;
  }
  Refusal refusal_;
};

class RefusedDatagramSocketTest : public ::testing::Test {
 protected:
  // Replaces the refusing environment after each test, also when a check failed, so it does not
  // reach later tests.
  ~RefusedDatagramSocketTest() override { platform::Env::install(nullptr); }
  // May be called several times in a test; each call replaces the environment before it. Sockets
  // should be gone by then, because they close their descriptor through whichever environment is
  // installed at that moment.
  void refuse(RefusingEnv::Refusal refusal) {
    platform::Env::install(std::make_unique<RefusingEnv>(refusal));
  }
  uint8_t scratch_[8] = {};
};

TEST_F(RefusedDatagramSocketTest, TheSystemRefusingACallIsReported) {
  refuse(RefusingEnv::kProtocol);
  // The constructor throws, so no socket comes to exist and there is nothing to close.
  EXPECT_TRUE(throwsExactly<IoException>([] { DatagramSocket socket; },
                                         "DatagramSocket::init: getprotobyname failed"));
  refuse(RefusingEnv::kSocket);
  EXPECT_TRUE(throwsExactly<IoException>([] { DatagramSocket socket; },
                                         "DatagramSocket::init: failed to create native socket"));
  // From here each case has its own block, which destroys its sockets before the next environment
  // is installed.
  refuse(RefusingEnv::kSocketName);
  {
    DatagramSocket socket;
    InetAddress loopback(kLoopback);
    // The bind itself succeeds; only reading back the chosen address fails.
    EXPECT_TRUE(throwsExactly<IoException>([&] { socket.bind(loopback, 0); },
                                           "DatagramSocket::bind: getsockname failed"));
  }
  refuse(RefusingEnv::kShortSend);
  {
    // Binding still works in this environment, so the receiver gives the short datagram a real
    // destination.
    Receiver receiver;
    DatagramSocket sender;
    Outgoing cut("cut");
    cut.to(kLoopback, receiver.socket.getLocalPort());
    EXPECT_TRUE(
        throwsExactly<IoException>([&] { sender.send(&cut.packet); }, "DatagramSocket::send"));
  }
  refuse(RefusingEnv::kReceive);
  {
    // No time-out is set, so the socket skips the wait and goes straight to the refused receive,
    // although nothing was sent to it.
    DatagramSocket socket;
    DatagramPacket packet(scratch_, sizeof scratch_);
    EXPECT_TRUE(
        throwsExactly<IoException>([&] { socket.receive(&packet); }, "DatagramSocket::receive"));
  }
}

// A failed wait returns -1, while only 0 counts as a time-out, so receive() goes on to read the
// datagram.
TEST_F(RefusedDatagramSocketTest, AFailingWaitLetsTheReceiveGoOn) {
  refuse(RefusingEnv::kWait);
  // The receiver sets a time-out, without which the wait would never be called.
  Receiver receiver;
  DatagramSocket sender;
  Outgoing waiting("waiting");
  waiting.to(kLoopback, receiver.socket.getLocalPort());
  sender.send(&waiting.packet);
  DatagramPacket from(scratch_, 1);
  EXPECT_EQ(receiver.receive(from), "waiting");
}

}  // namespace
}  // namespace datagram_socket_test
