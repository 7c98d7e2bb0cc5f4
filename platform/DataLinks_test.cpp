// Data links of the simulated unit through the platform calls the link
// layers make, with peers plugged into the real link sockets.
#include "platform/DataLinks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/DeviceRequests.h"
#include "platform/ScaledClock.h"
#include "platform/TestUnit.h"

namespace platform {
namespace {

// Worked out during static initialisation, before the tests run, so the probe's own threads do not
// mix with theirs.
const bool kCanCancel = TestUnit::threadCancellationWorks();

// Each test gets a fresh unit and works through the device calls on env(), while LinkPeer plays
// the device at the far end of the socket.
class DataLinksTest : public ::testing::Test {
 protected:
  uint64_t serverBits() {
    // Filled with values no test expects, so a request that reports success without writing both
    // words is noticed.
    uint32_t words[2] = {0xdead, 0xbeef};
    const int fd = env().open("/dev/di", O_WRONLY);
    EXPECT_EQ(env().ioctl(fd, req::kDiGetServerBitmap, words), 0);
    env().close(fd);
    // The first word is the high half: a peer on "/dev/dlin3" alone gives {0, 8}, hence 8.
    return (uint64_t{words[0]} << 32) | words[1];
  }
  uint16_t stationBits() {
    uint16_t word = 0xffff;
    const int fd = env().open("/dev/di", O_WRONLY);
    EXPECT_EQ(env().ioctl(fd, req::kDiGetStationBitmap, &word), 0);
    env().close(fd);
    return word;
  }
  int openLink(const char* device, int readTimeoutMs) {
    const int fd = env().open(device, O_RDWR);
    EXPECT_GE(fd, 0) << device;
    // Sent on every open, because the time-out belongs to the descriptor and a new one would wait
    // for ever.
    EXPECT_EQ(env().ioctl(fd, req::kLinkSetReadTimeout, &readTimeoutMs), 0);
    return fd;
  }
  void zor(unsigned long request) {
    const int fd = env().open("/dev/zor", O_WRONLY);
    // The argument goes by pointer and is 0 for switching everything off, 1 for the two requests
    // that switch links on.
    int value = request == req::kZorAllLinksOff ? 0 : 1;
    EXPECT_EQ(env().ioctl(fd, request, &value), 0);
    env().close(fd);
  }
  // Reads until `count` bytes came or reads keep timing out.
  std::string readSome(int fd, size_t count) {
    std::string got;
    char buffer[64];
    // A stream may deliver one send in several pieces, so reads are repeated. Fifty tries bound
    // the wait when nothing comes: with a 100 ms time-out on the descriptor that is about five
    // seconds.
    for (int tries = 0; tries < 50 && got.size() < count; ++tries) {
      const ssize_t n = env().read(fd, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  // Valid links are therefore dlin0 to dlin15 and dlout0 to dlout7; the test of links beyond the
  // port count depends on these numbers.
  TestUnit unit{{"server_ports", "16"}, {"station_ports", "8"}};
};

TEST_F(DataLinksTest, PeerShowsInTheConnectivityBitmapsUntilUnplugged) {
  EXPECT_EQ(serverBits(), 0u);
  LinkPeer pod = unit.plug("/dev/dlin3");
  ASSERT_TRUE(pod.connected());
  // "/dev/dlin3" is server port 132 and ports count from 129, so bit 3 is expected. No wait is
  // needed after plugging, as the reading itself collects new peers.
  EXPECT_EQ(serverBits(), uint64_t{1} << (132 - 129));
  LinkPeer station = unit.plug("/dev/dlout7");
  EXPECT_EQ(stationBits(), 1u << 7);
  pod.unplug();
  EXPECT_EQ(serverBits(), 0u);
  // Unplugging the pod must leave the station's bit alone.
  EXPECT_EQ(stationBits(), 1u << 7);
}

TEST_F(DataLinksTest, SilentLinkReadReturnsZeroAfterItsTimeOut) {
  LinkPeer pod = unit.plug("/dev/dlin0");
  const int fd = openLink("/dev/dlin0", 150);
  char byte;
  const uint64_t start = ScaledClock::realNowMicros();
  EXPECT_EQ(env().read(fd, &byte, 1), 0);
  // Leaves 10 ms of slack below the 150 ms asked for, for rounding in the clock and in poll. There
  // is no upper limit, since a busy machine may return late.
  EXPECT_GE(ScaledClock::realNowMicros() - start, 140000u);
  env().close(fd);
}

TEST_F(DataLinksTest, BytesTravelBothWays) {
  LinkPeer station = unit.plug("/dev/dlout2");
  const int fd = openLink("/dev/dlout2", 1000);
  ASSERT_TRUE(station.send("\x9b\x01\x9c"));
  // One read may return fewer than the three bytes, hence readSome instead of a single read.
  EXPECT_EQ(readSome(fd, 3), "\x9b\x01\x9c");
  EXPECT_EQ(env().write(fd, "\x9b\x02\x9c", 3), 3);
  char got[8] = {};
  EXPECT_EQ(station.receive(got, sizeof got, 5000), 3);
  EXPECT_EQ(std::string(got, 3), "\x9b\x02\x9c");
  env().close(fd);
}

TEST_F(DataLinksTest, UpdateEngineRequestsByValueAndOneByteWrites) {
  LinkPeer pod = unit.plug("/dev/dlin5");
  const int fd = env().open("/dev/dlin5", O_RDWR);
  // The argument is the value itself, not a pointer to it. -1 travels as an unsigned long and has
  // to arrive as a negative time-out again.
  EXPECT_EQ(env().ioctlValue(fd, req::kLinkSetReadTimeout, static_cast<unsigned long>(-1)), 0);
  EXPECT_EQ(env().ioctlValue(fd, req::kLinkSetWriteTimeout, 300), 0);
  EXPECT_EQ(env().ioctlValue(fd, req::kLinkBytesAvailable, 0), 0);
  ASSERT_TRUE(pod.send("abcd"));
  int waiting = 0;
  // Asks for up to 500 rounds of about a millisecond, so the count does not have to be right at
  // the first request.
  for (int tries = 0; tries < 500 && waiting < 4; ++tries) {
    waiting = env().ioctlValue(fd, req::kLinkBytesAvailable, 0);
    if (waiting < 4) usleep(1000);
  }
  EXPECT_EQ(waiting, 4);
  // Keeps the low eight bits: 0x19C becomes 0x9C, the byte the pod has to receive.
  const unsigned char low = 0x19C & 0xFF;
  EXPECT_EQ(env().write(fd, &low, 1), 1);
  unsigned char got = 0;
  EXPECT_EQ(pod.receive(&got, 1, 5000), 1);
  EXPECT_EQ(got, 0x9C);
  env().close(fd);
}

TEST_F(DataLinksTest, BytesArrivingWhileTheDeviceIsClosedAreDiscarded) {
  LinkPeer pod = unit.plug("/dev/dlin1");
  ASSERT_TRUE(pod.send("stale"));
  // The value 2 is bit 1, for "/dev/dlin1". This reading drains the closed link yet must keep its
  // peer, because an empty socket is no hang-up.
  EXPECT_EQ(serverBits(), 2u);  // still plugged in
  const int fd = openLink("/dev/dlin1", 100);
  char buffer[16];
  // Zero means the read ran into its 100 ms time-out, so nothing of "stale" was left for the new
  // descriptor.
  EXPECT_EQ(env().read(fd, buffer, sizeof buffer), 0);
  ASSERT_TRUE(pod.send("fresh"));
  EXPECT_EQ(readSome(fd, 5), "fresh");
  env().close(fd);
}

// Nothing is kept for a link nobody has open: each connectivity reading
// throws away what came, so a device talking to a closed link never fills it.
TEST_F(DataLinksTest, ConnectivityReadingThrowsAwayWhatCameOnAClosedLink) {
  LinkPeer pod = unit.plug("/dev/dlin1");
  // Takes the peer in before the flood starts, so the later reading has just the bytes to deal
  // with.
  EXPECT_EQ(serverBits(), 2u);
  const std::string chunk(4096, 'x');
  const auto sendNow = [&] {
    return ::send(pod.fd(), chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  };
  bool full = false;
  // Nothing reads a closed link between readings and its bytes do not wake the listener, so the
  // socket fills up and send fails with EAGAIN. The bound of 10000 chunks, about 41 MB, keeps the
  // loop finite.
  for (int i = 0; i < 10000 && !full; ++i) full = sendNow() < 0 && errno == EAGAIN;
  ASSERT_TRUE(full);
  EXPECT_EQ(serverBits(), 2u);
  // A whole chunk fits again, which shows that the reading in between emptied the socket.
  EXPECT_EQ(sendNow(), static_cast<ssize_t>(chunk.size()));
}

// A link master opens the link and sets both time-outs for each exchange:
// only a value other than the link's last one is logged, while each
// descriptor still starts with the driver's defaults.
TEST_F(DataLinksTest, TimeOutRequestsAreLoggedOnlyWhenTheyChangeTheLinksValue) {
  // Against the link's last value the 1st, 4th and 6th settings are changes, giving three read
  // time-out lines. The write time-out is 1000 throughout and is logged once, so four lines are
  // expected.
  const int settings[] = {100, 100, 100, 250, 250, 100};
  for (const int readTimeoutMs : settings) {
    const int fd = openLink("/dev/dlin2", readTimeoutMs);
    int writeTimeoutMs = 1000;
    EXPECT_EQ(env().ioctl(fd, req::kLinkSetWriteTimeout, &writeTimeoutMs), 0);
    env().close(fd);
  }
  // No time-out is set here, on purpose: had the last value of 100 carried over from the link, the
  // read below could give up with 0.
  const int fresh = env().open("/dev/dlin2", O_RDWR);
  LinkPeer pod = unit.plug("/dev/dlin2");
  ASSERT_TRUE(pod.send("x"));
  char got = 0;
  EXPECT_EQ(env().read(fresh, &got, 1), 1) << "a new descriptor waits for ever";
  env().close(fresh);

  std::vector<std::string> logged;
  std::istringstream log(unit.readFile("var/log/devices.log"));
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find("/dev/dlin2 set ");
    // Skips the 11 characters of "/dev/dlin2 " and keeps the request with its result.
    if (at != std::string::npos) logged.push_back(line.substr(at + 11));
  }
  EXPECT_EQ(logged,
            (std::vector<std::string>{"set read time-out 100 -> 0", "set write time-out 1000 -> 0",
                                      "set read time-out 250 -> 0", "set read time-out 100 -> 0"}));
}

TEST_F(DataLinksTest, LinksSwitchedOffLookUnplugged) {
  LinkPeer pod = unit.plug("/dev/dlin4");
  LinkPeer station = unit.plug("/dev/dlout0");
  zor(req::kZorAllLinksOff);
  EXPECT_EQ(serverBits(), 0u);
  EXPECT_EQ(stationBits(), 0u);
  const int fd = openLink("/dev/dlin4", 50);
  // Sent while the link is open but switched off. The descriptor is no reason to keep the bytes;
  // the gate alone has them thrown away.
  ASSERT_TRUE(pod.send("lost"));
  char buffer[16];
  EXPECT_EQ(env().read(fd, buffer, sizeof buffer), 0);
  zor(req::kZorServerLinksOn);
  // The server side comes back by itself, with the same peer still plugged in; the station stays
  // dark until all links are on.
  EXPECT_EQ(serverBits(), 1u << 4);
  EXPECT_EQ(stationBits(), 0u);
  EXPECT_EQ(env().read(fd, buffer, sizeof buffer), 0);  // what came while off is gone
  zor(req::kZorAllLinksOn);
  EXPECT_EQ(stationBits(), 1u);
  env().close(fd);
}

struct BlockedRead {
  int fd;
  // A value read cannot return, as it gives -1 or a count from 0 up. Finding -2 later proves that
  // the call did not come back.
  ssize_t result = -2;
};

void* readForever(void* arg) {
  auto* blocked = static_cast<BlockedRead*>(arg);
  char buffer[16];
  blocked->result = env().read(blocked->fd, buffer, sizeof buffer);
  return nullptr;
}

TEST_F(DataLinksTest, EndlessReadStaysCancellable) {
  if (!kCanCancel) GTEST_SKIP() << "pthread_cancel does not work on this platform";
  LinkPeer station = unit.plug("/dev/dlout1");
  BlockedRead blocked{openLink("/dev/dlout1", -1)};
  pthread_t reader;
  ASSERT_EQ(pthread_create(&reader, nullptr, readForever, &blocked), 0);
  // Gives the thread time to reach poll. Cancellation is deferred by default, so a request that
  // comes early takes effect at the next cancellation point.
  usleep(50000);
  ASSERT_EQ(pthread_cancel(reader), 0);
  void* exitValue = nullptr;
  ASSERT_EQ(pthread_join(reader, &exitValue), 0);
  EXPECT_EQ(exitValue, PTHREAD_CANCELED);
  EXPECT_EQ(blocked.result, -2);
  env().close(blocked.fd);
}

TEST_F(DataLinksTest, EndlessReadWakesForAPeerPluggedInLater) {
  // Opened with nobody plugged in, so the read has no socket to wait on and depends on its eventfd
  // to learn of the new peer.
  BlockedRead blocked{openLink("/dev/dlout3", -1)};
  pthread_t reader;
  ASSERT_EQ(pthread_create(&reader, nullptr, readForever, &blocked), 0);
  LinkPeer station = unit.plug("/dev/dlout3");
  ASSERT_TRUE(station.send("poll"));
  ASSERT_EQ(pthread_join(reader, nullptr), 0);
  // Any positive count will do, since a read may return part of the four bytes.
  EXPECT_GT(blocked.result, 0);
  env().close(blocked.fd);
}

TEST_F(DataLinksTest, SecondPeerReplacesTheFirst) {
  LinkPeer first = unit.plug("/dev/dlin2");
  // Has the first peer accepted before the second connects, so a real replacement is tested.
  EXPECT_EQ(serverBits(), 4u);
  LinkPeer second = unit.plug("/dev/dlin2");
  // Still 4, bit 2: the link has a peer before and after, and which one it is does not show in the
  // map.
  EXPECT_EQ(serverBits(), 4u);
  char byte;
  EXPECT_EQ(first.receive(&byte, 1, 5000), -1);  // closed by the unit
  EXPECT_FALSE(first.connected());
  const int fd = openLink("/dev/dlin2", 1000);
  ASSERT_TRUE(second.send("x"));
  EXPECT_EQ(readSome(fd, 1), "x");
  env().close(fd);
}

// Tools that watch the unit read the bitmaps from var/state/links, which
// the listener rewrites after each change.
TEST_F(DataLinksTest, StateFileShowsWhatTheBitmapsShow) {
  auto stateBecomes = [&](const std::string& text) {
    // The listener writes the file on its own thread, so the test looks again every 10 ms, for at
    // most about five seconds. The last content is returned so that a mismatch shows in the
    // failure message.
    for (int i = 0; i < 500 && unit.readFile("var/state/links") != text; ++i) ::usleep(10000);
    return unit.readFile("var/state/links");
  };
  LinkPeer station = unit.plug("/dev/dlout1");
  LinkPeer pod = unit.plug("/dev/dlin3");
  EXPECT_EQ(stateBecomes("stations 0x0002\nservers 0x0000000000000008\n"),
            "stations 0x0002\nservers 0x0000000000000008\n");
  zor(req::kZorServerLinksOn);
  // Read without waiting, because setGate writes the file before it returns.
  EXPECT_EQ(unit.readFile("var/state/links"), "stations 0x0000\nservers 0x0000000000000008\n");
  zor(req::kZorAllLinksOn);
  pod.unplug();
  EXPECT_EQ(stateBecomes("stations 0x0002\nservers 0x0000000000000000\n"),
            "stations 0x0002\nservers 0x0000000000000000\n");
}

TEST_F(DataLinksTest, WritesToAnUnpluggedLinkGoNowhere) {
  const int fd = openLink("/dev/dlin6", 10);
  // The full count comes back at once: with no peer there is nothing to wait for, and the write
  // time-out plays no part.
  EXPECT_EQ(env().write(fd, "abc", 3), 3);
  env().close(fd);
}

TEST_F(DataLinksTest, LinksBeyondThePortCountDoNotExist) {
  // With 16 server and 8 station ports the last links are 15 and 7, so 16 and 8 are the first
  // numbers that must fail.
  EXPECT_EQ(env().open("/dev/dlin16", O_RDWR), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(env().open("/dev/dlout8", O_RDWR), -1);
  EXPECT_EQ(errno, ENXIO);
}

TEST(LinkDeviceName, OnlyTheLinksOwnSpellingParses) {
  struct Case {
    const char* name;
    bool parses;
    bool serverSide;
    int number;
  } cases[] = {
      {"/dev/dlin0", true, true, 0},     {"/dev/dlin63", true, true, 63},
      {"/dev/dlout0", true, false, 0},   {"/dev/dlout15", true, false, 15},
      {"/dev/dlin05", false, false, 0},  {"/dev/dlin", false, false, 0},
      {"/dev/dlin100", false, false, 0}, {"/dev/dlin1x", false, false, 0},
      {"/dev/dlin-1", false, false, 0},  {"/dev/di", false, false, 0},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of what is expected, so a parser that forgot to set it would fail.
    // For names that do not parse, the two results are not looked at.
    bool serverSide = !c.serverSide;
    int number = -1;
    ASSERT_EQ(parseLinkDevice(c.name, serverSide, number), c.parses) << c.name;
    if (!c.parses) continue;
    EXPECT_EQ(serverSide, c.serverSide) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

TEST(DataLinksOwner, ReadingThePortCountsDoesNotTakeTheLinks) {
  TestUnit unit;
  DeviceInfo info{};
  const int fd = env().open("/dev/di", O_RDONLY);
  ASSERT_EQ(env().ioctl(fd, req::kDiGetDeviceInfo, &info), 0);
  // Asking for the port counts must not bind sockets or take the lock; the first connectivity
  // request does that, as the check after it shows.
  EXPECT_FALSE(unit.env().links().started());
  uint16_t bits = 0;
  ASSERT_EQ(env().ioctl(fd, req::kDiGetStationBitmap, &bits), 0);
  EXPECT_TRUE(unit.env().links().started());
  env().close(fd);
}

TEST(DataLinksOwner, OnlyOneProcessOfAUnitListens) {
  TestUnit unit;
  ASSERT_TRUE(unit.env().startLinks());
  LogFile log(unit.file("var/log/other.log"));
  ScaledClock clock;
  // flock locks belong to the open file, not to the process, so a second DataLinks that opens the
  // lock file itself is refused just as another process would be.
  DataLinks other(unit.folder(), log, clock);  // its own descriptor of the lock file
  EXPECT_FALSE(other.start(16, 16));
  EXPECT_EQ(errno, EBUSY);
}

}  // namespace
}  // namespace platform
