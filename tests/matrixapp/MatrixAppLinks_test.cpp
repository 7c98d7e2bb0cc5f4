// matrixapp's links and network as a process: a user station polling on its
// link socket, and an event from a station broadcast to the management
// application when there is no cluster node list.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/SimUserStation.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace {

constexpr uint16_t kUnitUdpPort = 9737;

// A UDP socket on the unit's port beside the unit's own (both reuse the
// address, so both get the broadcasts).
class BroadcastListener {
 public:
  BroadcastListener() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kUnitUdpPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~BroadcastListener() { ::close(fd_); }
  bool bound() const { return bound_; }

  // The next datagram within timeoutMs; empty when none came.
  Bytes receive(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return {};
    Bytes datagram(2048);
    ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
    datagram.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return datagram;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(MatrixAppLinks, StationPollWithSequence7IsAnsweredOnItsLink) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  sim::SimUserStation station(app.folder(), 1);
  ASSERT_TRUE(station.plugIn());
  std::optional<sim::LinkFrame> answer = station.poll(7);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->wire, (Bytes{0x9B, 0x87, 0x60, 0x60, 0x01, 0x04, 0x7D, 0x9C}));
  EXPECT_TRUE(station.problems().empty()) << station.problems().front();
}

TEST(MatrixAppLinks, WithoutNodeListAStationEventIsBroadcastWithTheConfigurationIdTag) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.writeEeprom(eeprom::kConfigId, {0x0A, 0x1B, 0x2C}));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  BroadcastListener listener;
  ASSERT_TRUE(listener.bound());
  sim::SimUserStation station(app.folder(), 1);
  ASSERT_TRUE(station.plugIn());

  // A user event (0x90) from the station to the management application
  // (destination family 0x70): the switch hands it to its event sender.
  const Bytes destination = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00};
  const Bytes source = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x40, 0x10};
  Bytes event = {0x60, 0x60, 0x00, 0x90};
  event.insert(event.end(), destination.begin(), destination.end());
  event.insert(event.end(), source.begin(), source.end());
  event.insert(event.end(), {0x05, 0x42});
  event[2] = static_cast<uint8_t>(event.size() - 3);
  ASSERT_EQ(station.deliver(event), BdtpAckCode::AckOk);

  Bytes expected = {0x01, 0x00, 0x00, 0x0A, 0x1B, 0x2C, 0xAA, 0xA0};
  expected.insert(expected.end(), event.begin(), event.end());
  Bytes datagram;
  for (int i = 0; i < 10 && datagram != expected; ++i) datagram = listener.receive(1000);
  EXPECT_EQ(datagram, expected);
}

}  // namespace
}  // namespace e2e
