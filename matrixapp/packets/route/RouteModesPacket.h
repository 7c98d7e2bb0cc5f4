// A route packet whose body is a keyboard/mouse mode (byte 20) and a video
// mode (byte 21), 22 bytes: the base of RouteRequest and RouteInfoCip.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class RouteModesPacket : public UidPacket {
 public:
  static constexpr size_t kSize = 22;

  int32_t keymse() const { return keymse_; }
  int32_t video() const { return video_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;

 protected:
  RouteModesPacket(uint8_t command, const Uid& destination, const Uid& source, int32_t keymse,
                   int32_t video);
  // From `size` (at least 4) received bytes; missing fields read as 0.
  RouteModesPacket(const uint8_t* bytes, size_t size);

  // The class's `prefix`, the parts `mask` selects (the information part
  // headed by `infoHead`) and the line end.
  void printWith(std::ostream& out, uint32_t mask, const char* prefix, const char* infoHead) const;

 private:
  static constexpr size_t kKeymseOffset = 20;
  static constexpr size_t kVideoOffset = 21;

  int32_t keymse_ = 0;
  int32_t video_ = 0;
};
