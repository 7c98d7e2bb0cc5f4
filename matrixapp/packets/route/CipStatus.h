// Cip in the name: a server pod.
// The switch asks a server pod for the state of its inputs, or sets it
// (0x5A, 8 bytes, no Uids): action (byte 4), lock (5), mode (6) and count
// (7). The pod answers with CipReply.
#pragma once

#include "matrixapp/packets/route/PodStatePacket.h"

class CipStatus : public PodStatePacket {
 public:
  static constexpr uint8_t kCommand = 0x5A;

  // The query form: `action`, lock and mode 255 ("NoChange"), count 0xFF.
  explicit CipStatus(int32_t action);
  // The set form: action 0 ("SET").
  CipStatus(int32_t lock, int32_t mode, uint8_t count);
  CipStatus(const uint8_t* bytes, size_t size) : PodStatePacket(bytes, size) {}

  int32_t action() const { return first(); }
  int32_t lock() const { return second(); }
  int32_t mode() const { return third(); }

  void print(std::ostream& out, uint32_t mask) const override;
};

// Nothing is done with it; one that does not come from a server port is
// dropped with a diagnostic.
class CipStatusZor : public CipStatus {
 public:
  using CipStatus::CipStatus;
  int process() override;
};
