// A user's whole rights list (0x67, long form, 50 + 10 per server): user
// name (20), from 50 the rights entries (RightsEntries) in ascending Uid
// order; the count follows from the length.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/rights/RightsCodes.h"

class DatabaseRightsNet : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x67;

  DatabaseRightsNet(const Uid& destination, const WideName& user, RightsEntries::Map rights);
  // From `size` (at least 4) received bytes: as many whole entries as came.
  DatabaseRightsNet(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  const RightsEntries::Map& rights() const { return rights_; }

  // 50 + 10 per server, kept to 16 bits.
  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  // A line end only with the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 20;
  static constexpr size_t kEntriesOffset = 50;
  WideName user_;
  RightsEntries::Map rights_;
};

// For a sender the change rule admits (a station only over TCP): sets the
// user's rights in one transfer, or removes them all when the list is
// empty; on the master outside commissioning a success is marked for
// replication. Answered GOT RIGHTS or ERROR USER RIGHTS.
class DatabaseRightsNetZor : public DatabaseRightsNet {
 public:
  using DatabaseRightsNet::DatabaseRightsNet;
  int process() override;
};
