// The sender facade's database operations (see PaxonHandlerZor): the
// DatabaseResult answers. Each goes out on `port` to `destination`, the
// request's source.
#pragma once

#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class Uid;

class DatabaseSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static DatabaseSends& instance();

  void replyStartedCommission(PortNumber port, const Uid& destination, uint8_t result);
  void replyExitedCommission(PortNumber port, const Uid& destination, uint8_t result);
  void replyUsersCleared(PortNumber port, const Uid& destination, uint8_t result);
  void replyServersCleared(PortNumber port, const Uid& destination, uint8_t result);
  void replyRightsCleared(PortNumber port, const Uid& destination, uint8_t result);
  void replyStartedDbSync(PortNumber port, const Uid& destination, uint8_t result);
  void replyExitedDbSync(PortNumber port, const Uid& destination, uint8_t result);
  // `status` is a SyncStatus.
  void replySyncStatus(PortNumber port, const Uid& destination, uint8_t status);
  void replyReplicationStatus(PortNumber port, const Uid& destination, uint8_t result);
  void replyClusterList(PortNumber port, const Uid& destination, uint8_t result);
  void replyNodesCleared(PortNumber port, const Uid& destination, uint8_t result);
  // USER_CLEAR_REQUIRED for the user table, else RIGHTS_CLEAR_REQUIRED.
  void replyClearRequired(PortNumber port, const Uid& destination, bool isUser, bool required);
  // Any DatabaseResult: `purpose` is a DatabaseResultPurpose.
  void replyDatabaseResult(PortNumber port, const Uid& destination, int32_t purpose,
                           uint8_t result);

 protected:
  ~DatabaseSends() = default;
};
