// The management software or another switch asks to forget servers (0x6D,
// long form, 20 + 8 per server): from 20 the server Uids; the count follows
// from the length.
#pragma once

#include <vector>

#include "matrixapp/packets/UidPacket.h"

class DatabaseDeleteServersNet : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x6D;

  DatabaseDeleteServersNet(const Uid& destination, const std::vector<Uid>& servers);
  // From `size` (at least 4) received bytes: whole Uids only.
  DatabaseDeleteServersNet(const uint8_t* bytes, size_t size);

  const std::vector<Uid>& servers() const { return servers_; }

  // 20 + 8 per server, kept to 16 bits.
  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  // A line end only with the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  std::vector<Uid> servers_;
};

// For a sender the change rule admits (a station only over TCP): every
// right on the servers is deleted (the master marks it for replication),
// answered DELETED_SERVERS and every station told the servers are gone.
class DatabaseDeleteServersNetZor : public DatabaseDeleteServersNet {
 public:
  using DatabaseDeleteServersNet::DatabaseDeleteServersNet;
  int process() override;
};
