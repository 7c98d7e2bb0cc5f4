// A request on the unit's databases as a whole (0x60, 21 bytes): the
// purpose (20, DatabasePurpose).
#pragma once

#include "matrixapp/packets/UidPacket.h"

class Database : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x60;
  static constexpr size_t kSize = 21;

  Database(const Uid& destination, int32_t purpose);
  // From `size` (at least 4) received bytes.
  Database(const uint8_t* bytes, size_t size);

  int32_t purpose() const { return purpose_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 20;
  int32_t purpose_ = 0;
};

// Acts on the purpose and answers with a DatabaseResult (GET USER LIST with
// the user list). The peer address is that of the TCP connection the
// request came in on, 0 for any other; it never matches an address of 0.
//   START COMMISION  sets the commissioning flag and starts the keep-alive
//                    towards the peer; refused (0) without a peer address,
//                    as nothing could end the commissioning then
//   EXIT COMMISION   stops the keep-alive, clears the flag
//   CLEAR USERS, CLEAR_RIGHTS, CLEAR NODES   for senders the change rule
//                    admits; CLEAR NODES from the management address only
//   GET USER LIST    passwords only for senders the change rule admits
//   GET SERVER LIST  this unit's server list, or for an intercepted request
//                    to a pod the remote pods behind it
//   sync and replication status for the management and master addresses
// CLEAR STATISTICS and unknown purposes send nothing.
class DatabaseZor : public Database {
 public:
  using Database::Database;
  int process() override;

 private:
  uint32_t peerAddress() const;
  bool isPeer(uint32_t peer, uint32_t address) const { return peer != 0 && peer == address; }
  uint8_t startCommission(uint32_t peer);
  uint8_t exitCommission();
  uint8_t clearUsers();
  uint8_t clearRights();
  void sendUserList();
  void sendServerList();
  uint8_t startDbSync(uint32_t peer);
  uint8_t syncStatus(uint32_t peer);
  uint8_t replicationStatus(uint32_t peer);
  uint8_t clearNodes(uint32_t peer);
};
