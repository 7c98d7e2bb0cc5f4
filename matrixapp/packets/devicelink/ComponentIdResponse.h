// A unit's system-information block list as the answer to a
// ComponentIdRequest: 60 60, the list's length + 1, 09, then the list.
//
// The short header's length byte carries at most 251 list bytes
// (kMaxListLength); a longer list is refused: the packet carries none, and
// serialising writes the header alone and says "insufficient buffer size".
#pragma once

#include <cstdint>
#include <vector>

#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/packets/Packet.h"

class ComponentIdResponse : public Packet {
 public:
  static constexpr uint8_t kCommand = 0x09;
  static constexpr size_t kMaxListLength = 255 - kHeaderSize;

  // Carries the block list `list`; none when it is longer than
  // kMaxListLength.
  explicit ComponentIdResponse(const std::vector<uint8_t>& list);
  // From `size` (at least 4) received bytes: parses min(byte 2 - 1,
  // size - 4) bytes from byte 4 as the block list.
  ComponentIdResponse(const uint8_t* bytes, size_t size);

  const SystemInformation& systemInformation() const { return info_; }

  // Header byte 2 + 3.
  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  // A ComponentIdResponse prints nothing.
  void print(std::ostream& /*out*/, uint32_t /*mask*/) const override {}

 private:
  void setInfo(const uint8_t* list, size_t length);

  SystemInformation info_;
};

// A server pod's identity: one in its boot loader (no application version)
// is reported to discovery; any other unit is pinged again. A Uid of an
// invalid family is refused and the port's LED winks.
class ComponentIdResponseZor : public ComponentIdResponse {
 public:
  using ComponentIdResponse::ComponentIdResponse;
  // 0 when the unit was refused, 1 otherwise.
  int process() override;

 private:
  // A pod in its boot loader is reported on its link's first port.
  static constexpr PortNumber kBootLoaderRemotePort = 1;
};
