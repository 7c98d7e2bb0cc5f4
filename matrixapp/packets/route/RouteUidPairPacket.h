// A route packet whose body is a station's Uid (bytes 20-27) and a server
// pod's (28-35), 36 bytes, sent with the unit's own Uid as source: the
// base of RouteRemove and RouteRemoveDone.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class RouteUidPairPacket : public UidPacket {
 public:
  static constexpr size_t kSize = 36;

  const Uid& kiv() const { return kiv_; }
  const Uid& cip() const { return cip_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;

 protected:
  RouteUidPairPacket(uint8_t command, const Uid& destination, const Uid& kiv, const Uid& cip);
  // From `size` (at least 4) received bytes; missing fields read as 0.
  RouteUidPairPacket(const uint8_t* bytes, size_t size);

  // The class's `prefix`, the parts `mask` selects (the information part
  // headed by `infoHead`, then the two Uids) and the line end.
  void printWith(std::ostream& out, uint32_t mask, const char* prefix, const char* infoHead) const;

 private:
  static constexpr size_t kKivOffset = 20;
  static constexpr size_t kCipOffset = 28;

  Uid kiv_;
  Uid cip_;
};
