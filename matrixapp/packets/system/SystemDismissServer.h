// A request to dismiss a server (0x8A, 58 bytes): the server's Uid (20-27)
// and the administrator's name (28-57). The switch only confirms it.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class SystemDismissServer : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x8A;
  static constexpr size_t kSize = 58;

  SystemDismissServer(const Uid& destination, const Uid& server, const WideName& admin);
  // From `size` (at least 4) received bytes.
  SystemDismissServer(const uint8_t* bytes, size_t size);

  const Uid& server() const { return server_; }
  const WideName& admin() const { return admin_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // No line end after the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kServerOffset = 20;
  static constexpr size_t kAdminOffset = 28;
  Uid server_;
  WideName admin_;
};

// Answers SystemResult DISMISS SERVER with result true.
class SystemDismissServerZor : public SystemDismissServer {
 public:
  using SystemDismissServer::SystemDismissServer;
  int process() override;
};
