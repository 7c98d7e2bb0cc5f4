// One packet of a user's rights transfer (0x66, short form, 52 + 10 per
// server): user name (20), last-packet flag (50), entry count (51, at most
// 20), from 52 the rights entries (RightsEntries), in ascending Uid order.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/rights/RightsCodes.h"

class DatabaseRights : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x66;
  static constexpr size_t kMaxServers = 20;

  // `rights` holds at most kMaxServers, which the caller keeps to.
  DatabaseRights(const Uid& destination, const WideName& user, bool last,
                 RightsEntries::Map rights);
  // From `size` (at least 4) received bytes: whole entries only, at most
  // kMaxServers.
  DatabaseRights(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  bool last() const { return last_; }
  const RightsEntries::Map& rights() const { return rights_; }

  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  // A line end only with the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 20;
  static constexpr size_t kLastOffset = 50;
  static constexpr size_t kCountOffset = 51;
  static constexpr size_t kEntriesOffset = 52;
  WideName user_;
  bool last_ = false;
  RightsEntries::Map rights_;
};

// One call of a rights transfer for a sender the change rule admits; the
// last packet is answered (GOT RIGHTS or ERROR USER RIGHTS) and, when it
// succeeded outside commissioning on the master or from a station, its
// server-pod entries go to the cluster as one DatabaseRightsNet.
class DatabaseRightsZor : public DatabaseRights {
 public:
  using DatabaseRights::DatabaseRights;
  int process() override;

 private:
  void handOnToCluster() const;
};
