// A user station asks to forget servers (0x5E, short form, 20 + 8 per
// server, at most 29): from 20 the server Uids; the count follows from the
// length.
#pragma once

#include <vector>

#include "matrixapp/packets/UidPacket.h"

class DatabaseDeleteServers : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x5E;
  static constexpr size_t kMaxServers = 29;

  // More than kMaxServers give a packet with no server.
  DatabaseDeleteServers(const Uid& destination, const std::vector<Uid>& servers);
  // From `size` (at least 4) received bytes: whole Uids only.
  DatabaseDeleteServers(const uint8_t* bytes, size_t size);

  const std::vector<Uid>& servers() const { return servers_; }

  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  // A line end only with the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  std::vector<Uid> servers_;
};

// Only from a station outside commissioning: every right on the servers is
// deleted, the deletion handed to the cluster, the station answered
// DELETED_SERVERS and the other stations told the servers are gone.
class DatabaseDeleteServersZor : public DatabaseDeleteServers {
 public:
  using DatabaseDeleteServers::DatabaseDeleteServers;
  int process() override;
};
