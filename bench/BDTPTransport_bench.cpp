// Frame layer cost against the physical limit of a serial link: 115200 baud
// carries at most 11,520 bytes per second, so "cpu_per_link_second" is the CPU
// time the frame work of one second of a fully loaded link takes.
#include <benchmark/benchmark.h>

#include "matrixapp/testing/ScriptedTransport.h"

namespace {

constexpr double kLinkBytesPerSecond = 11520.0;

void fillPacket(uint8_t* p, size_t length) {
  p[0] = 0x60;
  p[1] = 0x60;
  p[2] = static_cast<uint8_t>(length - 3);
  for (size_t i = 3; i < length; ++i) p[i] = static_cast<uint8_t>(i * 7);  // some need escaping
}

void reportLinkShare(benchmark::State& state, size_t bytesPerIteration) {
  double bytes = static_cast<double>(state.iterations() * bytesPerIteration);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["cpu_per_link_second"] = benchmark::Counter(
      bytes / kLinkBytesPerSecond, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WrapAndVerify(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  ScriptedTransport link;
  fillPacket(link.payloadBuffer(), length);
  uint16_t frame = 0;
  for (auto _ : state) {
    frame = link.wrap(BdtpFrameType::ApplicationMessage, static_cast<uint16_t>(length));
    benchmark::DoNotOptimize(link.verifyAndUnwrap(frame));
  }
  if (!link.valid()) state.SkipWithError("frame did not verify");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  reportLinkShare(state, frame);
}
BENCHMARK(BM_WrapAndVerify)->Arg(4)->Arg(64)->Arg(240);

// Frames arrive split over two reads each, as a driver delivers them mid-frame.
void BM_ReaderStream(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  ScriptedTransport link;
  uint8_t packet[BDTPTransport::kBufferSize];
  fillPacket(packet, length);
  uint8_t frame[BDTPTransport::kMaxFrameLength];
  const uint16_t n = BDTPTransport::buildFrame(0x05, packet, length, frame);
  constexpr int kFrames = 256;
  for (int i = 0; i < kFrames; ++i) {
    link.addRead(std::vector<uint8_t>(frame, frame + n / 2));
    link.addRead(std::vector<uint8_t>(frame + n / 2, frame + n));
  }
  for (auto _ : state) {
    if (link.readsLeft() == 0) link.rewind();
    benchmark::DoNotOptimize(link.receiveBdtpPacket2(255));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  reportLinkShare(state, n);
}
BENCHMARK(BM_ReaderStream)->Arg(4)->Arg(64)->Arg(240);

}  // namespace

BENCHMARK_MAIN();
