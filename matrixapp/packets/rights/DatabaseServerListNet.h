// A whole server list (0x6B, long form, 20 + 38 per server): from 20 the
// entries (ServerEntries); the count follows from the length. The switch
// sends it to the management software.
#pragma once

#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/rights/RightsCodes.h"

class DatabaseServerListNet : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x6B;

  DatabaseServerListNet(const Uid& destination, ServerEntries servers);
  // With a source other than this unit (a pod's list answered for it).
  DatabaseServerListNet(const Uid& destination, const Uid& source, ServerEntries servers);
  // From `size` (at least 4) received bytes: as many whole entries as came.
  DatabaseServerListNet(const uint8_t* bytes, size_t size);

  const ServerEntries& servers() const { return servers_; }

  // 20 + 38 per server, kept to 16 bits.
  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  // A line end only with the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  ServerEntries servers_;
};

// Nothing is stored; answered GOT SERVER LIST with result 1.
class DatabaseServerListNetZor : public DatabaseServerListNet {
 public:
  using DatabaseServerListNet::DatabaseServerListNet;
  int process() override;
};
