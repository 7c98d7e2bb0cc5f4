// Cip in the name: a server pod.
// A server pod's answer to CipStatus (0x5B, 8 bytes, no Uids): lock (byte
// 4), active (5), mode (6) and count (7).
#pragma once

#include "matrixapp/packets/route/PodStatePacket.h"

class CipReply : public PodStatePacket {
 public:
  static constexpr uint8_t kCommand = 0x5B;

  CipReply(int32_t lock, int32_t active, int32_t mode, uint8_t count)
      : PodStatePacket(kCommand, lock, active, mode, count) {}
  CipReply(const uint8_t* bytes, size_t size) : PodStatePacket(bytes, size) {}

  int32_t lock() const { return first(); }
  int32_t active() const { return second(); }
  int32_t mode() const { return third(); }

  void print(std::ostream& out, uint32_t mask) const override;
};

// Hands the pod's input state to the route handler; taken only from a
// server port.
class CipReplyZor : public CipReply {
 public:
  using CipReply::CipReply;
  int process() override;
};
