// One part of the server list (0x6A, always 212 bytes): last-packet flag
// (20), entry count (21, at most 5), from 22 the entries (ServerEntries).
// The switch sends it to any asker but the management software.
#pragma once

#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/rights/RightsCodes.h"

class DatabaseServerList : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x6A;
  static constexpr size_t kSize = 212;
  static constexpr size_t kMaxServers = 5;

  // `servers` holds at most kMaxServers, which the caller keeps to.
  DatabaseServerList(const Uid& destination, bool last, ServerEntries servers);
  // From `size` (at least 4) received bytes; a count above 5 reads 5.
  DatabaseServerList(const uint8_t* bytes, size_t size);

  bool last() const { return last_; }
  const ServerEntries& servers() const { return servers_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // A line end only with the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kLastOffset = 20;
  static constexpr size_t kCountOffset = 21;
  static constexpr size_t kEntriesOffset = 22;
  bool last_ = false;
  ServerEntries servers_;
};

// Only printed.
class DatabaseServerListZor : public DatabaseServerList {
 public:
  using DatabaseServerList::DatabaseServerList;
  int process() override { return 1; }
};
