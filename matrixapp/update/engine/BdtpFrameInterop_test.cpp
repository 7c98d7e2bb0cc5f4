// The update engine's frame streams and the application's link layer
// (matrixapp/link/BDTPTransport) speak the same frame: each writes what the
// other reads, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "matrixapp/link/BDTPTransport.h"
#include "matrixapp/testing/ScriptedTransport.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"

namespace bdtp_interop_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::frameOf;
using bdtp_test::FrameSource;

// Packets in the short form links carry (60 60 or 70 70, length minus 3,
// command, payload), of every length, with bytes from a fixed sequence that
// includes the escaped values.
std::vector<Bytes> samplePayloads() {
  std::vector<Bytes> payloads = {{0x60, 0x60, 0x00}, {0x70, 0x70, 0x01, 0x45}};
  for (uint8_t code : {1, 2, 4, 5, 8, 16, 20}) payloads.push_back({0x60, 0x60, 0x01, code});
  uint32_t seed = 12345;
  for (size_t length = 4; length <= BDTPTransport::kMaxPayloadLength; length += 7) {
    Bytes payload = {0x70, 0x70, static_cast<uint8_t>(length - 3)};
    while (payload.size() < length) {
      seed = seed * 1103515245u + 12345u;
      const uint8_t b = static_cast<uint8_t>(seed >> 16);
      payload.push_back(b % 5 == 0 ? static_cast<uint8_t>(0x9A + b % 4) : b);
    }
    payloads.push_back(payload);
  }
  return payloads;
}

Bytes contentOf(uint8_t header, const Bytes& payload) {
  Bytes content = {header};
  content.insert(content.end(), payload.begin(), payload.end());
  return content;
}

// The frame the link layer builds; empty when it refuses to (over 255 bytes).
Bytes transportFrame(uint8_t header, const Bytes& payload) {
  uint8_t out[BDTPTransport::kMaxFrameLength];
  const uint16_t n = BDTPTransport::buildFrame(header, payload.data(), payload.size(), out);
  return Bytes(out, out + n);
}

TEST(BdtpFrameInterop, BothSidesBuildTheSameFrameForEveryHeader) {
  int compared = 0;
  for (const Bytes& payload : samplePayloads()) {
    for (int header = 0; header <= 0xFF; ++header) {
      const Bytes expected = transportFrame(static_cast<uint8_t>(header), payload);
      if (expected.empty()) continue;
      ASSERT_EQ(frameOf(contentOf(static_cast<uint8_t>(header), payload)), expected)
          << "header " << header << ", payload of " << payload.size();
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000);
}

TEST(BdtpFrameInterop, TheLinkLayerReadsTheFramesWritten) {
  for (const Bytes& payload : samplePayloads()) {
    for (uint8_t header : {0x00, 0x41, 0x9A, 0x9D, 0xBF, 0xC0}) {
      const Bytes frame = frameOf(contentOf(header, payload));
      if (frame.size() > BDTPTransport::kMaxFrameLength) continue;
      ScriptedTransport link;
      link.addRead(frame);
      const uint16_t n = link.receiveBdtpPacket2(BDTPTransport::kMaxFrameLength);
      ASSERT_EQ(n, frame.size());
      const uint16_t length = link.verifyAndUnwrap(n);
      EXPECT_TRUE(link.valid());
      EXPECT_EQ(link.receivedHeader(), header);
      EXPECT_EQ(Bytes(link.payloadBuffer(), link.payloadBuffer() + length), payload);
    }
  }
}

TEST(BdtpFrameInterop, TheFramesOfTheLinkLayerAreRead) {
  Bytes stream;
  std::vector<Bytes> contents;
  for (const Bytes& payload : samplePayloads()) {
    for (uint8_t header : {0x01, 0x47, 0x9B, 0x9C, 0xFF}) {
      const Bytes frame = transportFrame(header, payload);
      if (frame.empty()) continue;
      stream.insert(stream.end(), frame.begin(), frame.end());
      contents.push_back(contentOf(header, payload));
    }
  }
  FrameSource source(stream);
  for (const Bytes& content : contents) ASSERT_EQ(source.next(), content);
  EXPECT_EQ(source.left(), 0);
}

}  // namespace
}  // namespace bdtp_interop_test
