// Feeds arbitrary byte streams, cut into arbitrary reads, to the frame
// reader and checks every frame it returns.
#include <cstdlib>

#include "matrixapp/testing/ScriptedTransport.h"

namespace {

// Each read is a length byte followed by up to that many stream bytes.
void scriptReads(ScriptedTransport& link, const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    size_t wanted = data[i++];
    size_t n = std::min(wanted, size - i);
    link.addRead(std::vector<uint8_t>(data + i, data + i + n));
    i += n;
  }
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptedTransport link;
  scriptReads(link, data, size);
  while (link.readsLeft() > 0) {
    uint16_t n = link.receiveBdtpPacket2(255);
    if (n == 0) continue;
    check(n <= BDTPTransport::kMaxFrameLength);
    check(link.frameBuffer()[0] == BDTPTransport::kLeader);
    check(link.frameBuffer()[n - 1] == BDTPTransport::kTrailer);
    uint16_t payload = link.verifyAndUnwrap(n);
    check(payload < n);
    if (link.valid()) {
      // A valid payload goes out again in one frame or is refused whole.
      uint16_t out = link.wrap(BdtpFrameType::Acknowledge, payload);
      check(out <= BDTPTransport::kMaxFrameLength);
    }
  }
  uint8_t scratch[BDTPTransport::kBufferSize];
  BDTPTransport::Unwrapped raw = BDTPTransport::unwrapFrame(data, size, scratch);
  check(raw.payloadLength < BDTPTransport::kBufferSize);
  return 0;
}
