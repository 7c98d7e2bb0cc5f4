// The management application's or SNMP agent's question for the state of
// the switch's data links (0x46, 21 bytes; byte 20 reserved). The answer is
// a ZorReportNet.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class StatusRequest : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x46;
  static constexpr size_t kSize = 21;

  // From the unit's own Uid to `destination`.
  explicit StatusRequest(const Uid& destination);
  // From `size` (at least 4) received bytes.
  StatusRequest(const uint8_t* bytes, size_t size);

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;
};

// Answers the asker with a report of every link to a pod, a switch or a
// station; only the management application and the SNMP agent get one
// (PaxonHandlerZor::sendZorReportNet).
class StatusRequestZor : public StatusRequest {
 public:
  using StatusRequest::StatusRequest;
  int process() override;
};
