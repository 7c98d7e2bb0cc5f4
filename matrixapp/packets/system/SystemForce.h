// A forced connection of a named station to a server (0x84, 122 bytes):
// keyboard/mouse mode (20), video mode (21), the server pod's Uid (22-29),
// the user's name (30-59), the administrator's name (60-89), the station's
// name (90-119), reserved (120) and the preempt flag (121).
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class SystemForce : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x84;
  static constexpr size_t kSize = 122;

  SystemForce(const Uid& destination, uint32_t keymse, uint32_t video, const Uid& server,
              const WideName& user, const WideName& admin, const WideName& station, bool preempt);
  // From `size` (at least 4) received bytes.
  SystemForce(const uint8_t* bytes, size_t size);

  uint32_t keymse() const { return keymse_; }
  uint32_t video() const { return video_; }
  const Uid& server() const { return server_; }
  const WideName& user() const { return user_; }
  const WideName& admin() const { return admin_; }
  const WideName& station() const { return station_; }
  bool preempt() const { return preempt_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kKeymseOffset = 20;
  static constexpr size_t kVideoOffset = 21;
  static constexpr size_t kServerOffset = 22;
  static constexpr size_t kUserOffset = 30;
  static constexpr size_t kAdminOffset = 60;
  static constexpr size_t kStationOffset = 90;
  static constexpr size_t kPreemptOffset = 121;
  uint32_t keymse_ = 0;
  uint32_t video_ = 0;
  Uid server_;
  WideName user_;
  WideName admin_;
  WideName station_;
  bool preempt_ = false;
};

// A station connected here by that name is sent a SystemForce for the
// server with preempt set; a station not known here is left to the
// cluster: the packet is marked for replication when it came from a
// station or this switch is the cluster's master.
class SystemForceZor : public SystemForce {
 public:
  using SystemForce::SystemForce;
  int process() override;
};
