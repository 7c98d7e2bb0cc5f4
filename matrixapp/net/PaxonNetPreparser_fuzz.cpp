// Builds a TCP byte stream from the input (valid packets of both forms,
// raw bytes that may be garbage), cuts it into reads where the input says
// and feeds it to the preparser. Every queued packet must be the next
// untaken piece of the stream (so none is handed on twice or out of
// order); a stream of valid packets alone must come out whole.
#include <cstdlib>
#include <vector>

#include "matrixapp/base/PacketFormat.h"
#include "matrixapp/net/PaxonNetPreparser.h"
#include "matrixapp/sync/ControllerQueue.h"

namespace {

constexpr int kConnection = 0x0A0B0C0D;
constexpr size_t kNumberOffset = 14;
constexpr uint8_t kLongCommands[] = {0x4C, 0x4E, 0x4F, 0x67, 0x69, 0x6B, 0x6D, 0x6E, 0xC7};

void check(bool ok) {
  if (!ok) std::abort();
}

struct Script {
  std::vector<uint8_t> stream;
  std::vector<size_t> cuts;  // stream offsets where a read ends
  size_t packets = 0;
  bool onlyPackets = true;
};

// Each step is an opcode byte and its operands: 0 a short packet (length,
// command), 1 a long packet (two length bytes, command), 2 raw bytes
// (count, bytes), 3 a cut.
Script readScript(const uint8_t* data, size_t size) {
  Script s;
  size_t i = 0;
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    switch (next() % 4) {
      case 0: {
        const size_t length = PaxonNetPreparser::kSmallestShortPacket + next() % 252;
        s.stream.insert(s.stream.end(), {0x60, 0x60, static_cast<uint8_t>(length - 3), next()});
        s.stream.resize(s.stream.size() + length - kHeaderSize, 0x11);
        ++s.packets;
        break;
      }
      case 1: {
        size_t length = (size_t{next()} << 4) | next();
        length = PaxonNetPreparser::kSmallestLongPacket + length % 4096;
        const uint8_t command = kLongCommands[next() % sizeof kLongCommands];
        s.stream.insert(s.stream.end(), {static_cast<uint8_t>((length - 3) >> 8),
                                         static_cast<uint8_t>(length - 3), 0xFF, command});
        s.stream.resize(s.stream.size() + length - kHeaderSize, 0x22);
        ++s.packets;
        break;
      }
      case 2: {
        const size_t count = next();
        for (size_t k = 0; k < count && i < size; ++k) s.stream.push_back(next());
        s.onlyPackets = false;
        break;
      }
      default:
        s.cuts.push_back(s.stream.size());
    }
  }
  s.cuts.push_back(s.stream.size());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Script script = readScript(data, size);
  ControllerQueue queue(1 << 16);
  PaxonNetPreparser preparser(queue);
  size_t taken = 0;  // stream bytes handed on so far
  size_t handed = 0;
  size_t from = 0;
  bool framed = true;
  for (size_t cut : script.cuts) {
    if (cut > from && framed)
      framed =
          preparser.handle(script.stream.data() + from, static_cast<int>(cut - from), kConnection);
    from = std::max(from, cut);
    while (queue.size() > 0) {
      std::unique_ptr<QueuedMessage> m = queue.get();
      const size_t n = static_cast<size_t>(m->size);
      check(m->port == 121 && n >= kHeaderSize && taken + n <= from);
      for (size_t k = 0; k < n; ++k)
        check(m->bytes[k] == script.stream[taken + k] ||
              (n >= kNumberOffset + 4 && k >= kNumberOffset && k < kNumberOffset + 4));
      taken += n;
      ++handed;
    }
  }
  if (!framed) check(!preparser.hasPartialPacket(kConnection));
  if (script.onlyPackets) check(framed && handed == script.packets && taken == from);
  return 0;
}
