// A route packet whose body is a route path (bytes 20-27), a
// keyboard/mouse mode (28) and a video mode (29), 30 bytes: the base of
// RouteInfo, RouteAdd and RouteAddDone.
#pragma once

#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/route/RoutePath.h"

class RoutePathPacket : public UidPacket {
 public:
  static constexpr size_t kSize = 30;

  const RoutePath& path() const { return path_; }
  int32_t keymse() const { return keymse_; }
  int32_t video() const { return video_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;

 protected:
  RoutePathPacket(uint8_t command, const Uid& destination, const Uid& source, const RoutePath& path,
                  int32_t keymse, int32_t video);
  // From `size` (at least 4) received bytes; missing fields read as 0.
  RoutePathPacket(const uint8_t* bytes, size_t size);

  // " Info: ", the path's print (with its line end) and the modes.
  void printInfo(std::ostream& out) const;
  // The class's `prefix`, the parts `mask` selects and the line end.
  void printWith(std::ostream& out, uint32_t mask, const char* prefix) const;

 private:
  static constexpr size_t kPathOffset = 20;
  static constexpr size_t kKeymseOffset = 28;
  static constexpr size_t kVideoOffset = 29;

  RoutePath path_;
  int32_t keymse_ = 0;
  int32_t video_ = 0;
};
