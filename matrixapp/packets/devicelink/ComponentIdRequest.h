// Asks the unit at the other end of a link for its system-information block
// list (70 70 01 08); the answer is a ComponentIdResponse.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class ComponentIdRequest : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x08;

  // To be sent on `port`.
  explicit ComponentIdRequest(PortNumber port) : DeviceLinkPacket(kCommand, {}) { setPort(port); }
  // From `size` (at least 4) received bytes: the header.
  ComponentIdRequest(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 0) {}

 protected:
  const char* prefix() const override { return " ComponentIdRequest : "; }
};

// This switch is cabled as a pod to the server side of another switch, which
// asks for its identity: answers with the switch's own block list.
class ComponentIdRequestZor : public ComponentIdRequest {
 public:
  using ComponentIdRequest::ComponentIdRequest;
  int process() override;
};
