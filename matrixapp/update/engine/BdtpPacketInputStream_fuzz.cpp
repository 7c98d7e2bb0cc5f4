// Feeds arbitrary bytes to the update engine's frame reader and checks
// every frame it hands out: its content fits the buffer, decodes as a
// packet or fails cleanly, and a packet read back is written and read
// again unchanged.
#include <cstdlib>
#include <memory>

#include "lib/app/BlockingBufferedInputStream.h"
#include "lib/io/ByteArrayInputStream.h"
#include "lib/io/ByteArrayOutputStream.h"
#include "lib/lang/Exception.h"
#include "matrixapp/update/engine/BdtpPacket.h"
#include "matrixapp/update/engine/BdtpPacketInputStream.h"
#include "matrixapp/update/engine/BdtpPacketOutputStream.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Writes `packet` as a frame and, when a reader takes a frame that long,
// reads it back: the packet's bytes again.
void checkRoundTrip(const BdtpPacket& packet, const uint8_t* content) {
  const int packetLength = BdtpPacket::kHeaderLength + content[3];
  uint8_t wire[2 * BdtpFrame::kMaxUnescapedFrameLength];
  classlib::ByteArrayOutputStream device(wire, sizeof wire);
  BdtpPacketOutputStream frames(&device);
  packet.writeTo(&frames);
  if (device.size() > BdtpFrame::kMaxUnescapedFrameLength) return;
  classlib::ByteArrayInputStream again(wire, device.size());
  BdtpPacketInputStream reader(&again);
  uint8_t copy[BdtpFrame::kMaxUnescapedFrameLength];
  require(reader.read(copy, sizeof copy) == packetLength);
  for (int i = 0; i < packetLength; ++i) require(copy[i] == content[i]);
}

// Reads the packet the content holds; a failure is an exception.
void decode(const uint8_t* content, int length) {
  classlib::ByteArrayInputStream in(content, length);
  BdtpPacket packet;
  packet.readFrom(&in);
  require(packet.isValid());
  checkRoundTrip(packet, content);
}

}  // namespace

// The first byte chooses the reader's buffer length (as 0..255 plus 4, so
// both short buffers and the 259-byte frame buffer are met); the rest is
// the byte stream of the link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int length = data[0] + 4;
  classlib::ByteArrayInputStream link(data + 1, static_cast<int>(size - 1));
  classlib::BlockingBufferedInputStream buffered(&link, 512);
  BdtpPacketInputStream frames(&buffered);
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(length)]);
  // Each read takes at least one byte of the stream, or ends it.
  for (size_t reads = 0; reads <= size; ++reads) {
    try {
      const int n = frames.read(buffer.get(), length);
      require(n >= 0 && n < length);
      decode(buffer.get(), n);
    } catch (classlib::Throwable* e) {
      delete e;
      if (buffered.available() == 0) break;
    }
  }
  return 0;
}
