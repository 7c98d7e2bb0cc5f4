// A sequence of tones for a pod to sound (0x43): byte 4 the duration, then
// one tone code a byte. The factory passes one from a station on to the
// server port the station is switched to, raw; it never builds one.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class ToneSequenceRequest : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x43;

  // Refused (no tones, duration 0) when the packet would be longer than
  // kMaxSize.
  ToneSequenceRequest(uint8_t duration, const std::vector<uint8_t>& tones)
      : DeviceLinkPacket(kCommand, streamBody(duration, tones)) {}
  // From `size` (at least 4) received bytes: byte 2 - 2 tones, as many as
  // were received.
  ToneSequenceRequest(const uint8_t* bytes, size_t size)
      : DeviceLinkPacket(bytes, size, receivedStreamBodySize(bytes, size)) {}

  uint8_t duration() const { return bodyByte(0); }
  std::vector<uint8_t> tones() const { return {body().begin() + 1, body().end()}; }

 protected:
  const char* prefix() const override { return " ToneSequenceRequest : "; }
  // " Info: Duration[5Tones [48Mhz][Stop]"
  void printInfo(std::ostream& out) const override;
};

// Nothing builds it from received bytes; its receive action does nothing.
class ToneSequenceRequestZor : public ToneSequenceRequest {
 public:
  using ToneSequenceRequest::ToneSequenceRequest;
  int process() override { return 1; }
};
