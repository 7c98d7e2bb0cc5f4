/*
 * Turns the outcome of a database request into a DatabaseResult packet and sends it. Each named
 * reply picks the purpose code and hands the rest to replyDatabaseResult, the one place where the
 * packet is built, printed and sent. DatabaseZor::process() passes in the request's own port and
 * source, so the answer goes back the way the request came.
 */
#include "matrixapp/packets/database/DatabaseSends.h"

#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/packets/database/DatabaseResult.h"

// The packet is a temporary that lives until printAndSend returns. Nothing here checks that the
// result suits the purpose, so the caller must pair them: a SyncStatus belongs with SYNC_STATUS
// alone.
void DatabaseSends::replyDatabaseResult(PortNumber port, const Uid& destination, int32_t purpose,
                                        uint8_t result) {
  printAndSend(DatabaseResultZor(destination, purpose, result), port);
}

void DatabaseSends::replyStartedCommission(PortNumber port, const Uid& destination,
                                           uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::STARTED_COMMISION, result);
}

void DatabaseSends::replyExitedCommission(PortNumber port, const Uid& destination, uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::EXITED_COMMISION, result);
}

void DatabaseSends::replyUsersCleared(PortNumber port, const Uid& destination, uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::USERS_DB_CLEARED, result);
}

void DatabaseSends::replyServersCleared(PortNumber port, const Uid& destination, uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::SERVER_DB_CLEARED, result);
}

void DatabaseSends::replyRightsCleared(PortNumber port, const Uid& destination, uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::RIGHTS_DB_CLEARED, result);
}

void DatabaseSends::replyStartedDbSync(PortNumber port, const Uid& destination, uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::STARTED_DB_SYNC, result);
}

void DatabaseSends::replyExitedDbSync(PortNumber port, const Uid& destination, uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::EXITED_DB_SYNC, result);
}

// The status travels in the same field as the truth values of the other replies; only the purpose
// tells the receiver to read it as a SyncStatus.
void DatabaseSends::replySyncStatus(PortNumber port, const Uid& destination, uint8_t status) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::SYNC_STATUS, status);
}

void DatabaseSends::replyReplicationStatus(PortNumber port, const Uid& destination,
                                           uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::REPLICATION_STATUS, result);
}

void DatabaseSends::replyClusterList(PortNumber port, const Uid& destination, uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::CLUSTER_LIST, result);
}

void DatabaseSends::replyNodesCleared(PortNumber port, const Uid& destination, uint8_t result) {
  replyDatabaseResult(port, destination, DatabaseResultPurpose::NODES_DB_CLEARED, result);
}

void DatabaseSends::replyClearRequired(PortNumber port, const Uid& destination, bool isUser,
                                       bool required) {
  // The purpose tells which table is meant and the result gives the answer: isUser false with
  // required true sends RIGHTS_CLEAR_REQUIRED with 1.
  replyDatabaseResult(port, destination,
                      isUser ? DatabaseResultPurpose::USER_CLEAR_REQUIRED
                             : DatabaseResultPurpose::RIGHTS_CLEAR_REQUIRED,
                      required ? 1 : 0);
}
