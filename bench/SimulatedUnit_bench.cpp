// Costs of the simulated unit that the programs pay on every pass: a frame
// round trip over a data link, a connectivity bitmap read, an EEPROM field
// read (open, seek, read, close).
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include "platform/DeviceRequests.h"
#include "platform/TestUnit.h"

namespace {

using platform::env;

// Each pass moves a 12-byte frame from the peer to the program's descriptor and back. A read may
// deliver only part of a frame, so each direction adds up bytes until all 12 have arrived before
// the next step begins.
void BM_LinkFrameRoundTrip(benchmark::State& state) {
  platform::TestUnit unit;
  platform::LinkPeer pod = unit.plug("/dev/dlin0");
  const int fd = env().open("/dev/dlin0", O_RDWR);
  int timeout = 1000;
  env().ioctl(fd, platform::req::kLinkSetReadTimeout, &timeout);
  const std::string frame(12, '\x55');
  char buffer[64];
  for (auto _ : state) {
    pod.send(frame);
    size_t got = 0;
    while (got < frame.size()) got += static_cast<size_t>(env().read(fd, buffer, sizeof buffer));
    env().write(fd, frame.data(), frame.size());
    got = 0;
    while (got < frame.size()) got += static_cast<size_t>(pod.receive(buffer, sizeof buffer, 1000));
  }
  env().close(fd);
}
BENCHMARK(BM_LinkFrameRoundTrip);

// The argument is the number of links plugged in, 0 or 64, set up outside the timed loop. Two
// 32-bit words have room for one bit for each of the 64 server ports. Opening and closing the
// driver is part of the measured cost.
void BM_ServerBitmapRead(benchmark::State& state) {
  platform::TestUnit unit({{"server_ports", "64"}});
  std::vector<platform::LinkPeer> pods;
  for (int i = 0; i < state.range(0); ++i)
    pods.push_back(unit.plug("/dev/dlin" + std::to_string(i)));
  uint32_t words[2];
  for (auto _ : state) {
    const int fd = env().open("/dev/di", O_WRONLY);
    env().ioctl(fd, platform::req::kDiGetServerBitmap, words);
    env().close(fd);
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_ServerBitmapRead)->Arg(0)->Arg(64);

// Reads bytes 1948 to 1977. The descriptor is opened anew in each pass, so the seek is needed each
// time.
void BM_EepromFieldRead(benchmark::State& state) {
  platform::TestUnit unit;
  char field[30];
  for (auto _ : state) {
    const int fd = env().open("/dev/i2c1a", O_RDONLY);
    env().lseek(fd, 1948, SEEK_SET);
    env().read(fd, field, sizeof field);
    env().close(fd);
    // Without this the compiler could treat the bytes as unused.
    benchmark::DoNotOptimize(field);
  }
}
BENCHMARK(BM_EepromFieldRead);

}  // namespace

BENCHMARK_MAIN();
