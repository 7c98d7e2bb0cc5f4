/*
 * Maps the numeric codes of the database packets to the text their print methods show. Each kind
 * of code has its own table, and the name functions look a value up in the table that belongs to
 * it. Requests and results are numbered separately, so a code must be looked up in the right
 * table: 18 is CLEAR NODES as a request but CLUSTER_LIST as a result.
 */
#include "matrixapp/packets/database/DatabaseCodes.h"

#include "matrixapp/packets/CodeNames.h"

namespace database_codes {

using code_names::NamedCode;

// The numbers have gaps (7 to 12, and 15), and a value in a gap has no name.
const NamedCode kPurposes[] = {
    {DatabasePurpose::START_COMMISION, "START COMMISION"},
    {DatabasePurpose::EXIT_COMMISION, "EXIT COMMISION"},
    {DatabasePurpose::CLEAR_USERS, "CLEAR USERS"},
    {DatabasePurpose::CLEAR_SERVERS, "CLEAR SERVERS"},
    {DatabasePurpose::GET_USER_LIST, "GET USER LIST"},
    {DatabasePurpose::GET_SERVER_LIST, "GET SERVER LIST"},
    {DatabasePurpose::CLEAR_RIGHTS, "CLEAR_RIGHTS"},
    {DatabasePurpose::START_DB_SYNC, "START DB SYNC"},
    {DatabasePurpose::EXIT_DB_SYNC, "EXIT DB SYNC"},
    {DatabasePurpose::GET_SYNC_STATUS, "GET SYNC STATUS"},
    {DatabasePurpose::GET_REPLICATION_STATUS, "GET REPLICATION STATUS"},
    {DatabasePurpose::CLEAR_NODES, "CLEAR NODES"},
    {DatabasePurpose::CLEAR_STATISTICS, "CLEAR STATISTICS"},
};

// Several answers have another number than their request: CLEAR_RIGHTS is 6 and its answer is 4,
// CLEAR_NODES is 18 and its answer is 19. The value 5 is not used.
const NamedCode kResultPurposes[] = {
    {DatabaseResultPurpose::STARTED_COMMISION, "STARTED COMMISION"},
    {DatabaseResultPurpose::EXITED_COMMISION, "EXITED COMMISION"},
    {DatabaseResultPurpose::USERS_DB_CLEARED, "USERS DB CLEARED"},
    {DatabaseResultPurpose::SERVER_DB_CLEARED, "SERVER DB CLEARED"},
    {DatabaseResultPurpose::RIGHTS_DB_CLEARED, "RIGHTS_DB_CLEARED"},
    {DatabaseResultPurpose::UPDATED_USER, "UPDATED USER"},
    {DatabaseResultPurpose::USER_CREATED, "USER CREATED"},
    {DatabaseResultPurpose::USER_DELETED, "USER DELETED"},
    {DatabaseResultPurpose::CHANGED_NAME, "CHANGED NAME"},
    {DatabaseResultPurpose::GOT_USER_LIST, "GOT USER LIST"},
    {DatabaseResultPurpose::GOT_SERVER_RIGHTS, "GOT SERVER RIGHTS"},
    {DatabaseResultPurpose::GOT_SERVER_LIST, "GOT SERVER LIST"},
    {DatabaseResultPurpose::STARTED_DB_SYNC, "STARTED DB SYNC"},
    {DatabaseResultPurpose::EXITED_DB_SYNC, "EXITED DB SYNC"},
    {DatabaseResultPurpose::DELETED_SERVERS, "DELETED_SERVERS"},
    {DatabaseResultPurpose::SYNC_STATUS, "SYNC_STATUS"},
    {DatabaseResultPurpose::REPLICATION_STATUS, "REPLICATION_STATUS"},
    {DatabaseResultPurpose::CLUSTER_LIST, "CLUSTER_LIST"},
    {DatabaseResultPurpose::NODES_DB_CLEARED, "NODES_DB_CLEARED"},
    {DatabaseResultPurpose::STATISTIC_DB_CLEARED, "STATISTIC_DB_CLEARED"},
    {DatabaseResultPurpose::USER_CLEAR_REQUIRED, "USER_CLEAR_REQUIRED"},
    {DatabaseResultPurpose::RIGHTS_CLEAR_REQUIRED, "RIGHTS_CLEAR_REQUIRED"},
};

// INVALID (3) is left out, since resultName() supplies that text for any status not listed here.
const NamedCode kSyncStatuses[] = {
    {SyncStatus::SYNC_WITH_ALL, "SyncWithAll"},
    {SyncStatus::SYNC_WITH_MASTER, "SyncWithMaster"},
    {SyncStatus::SYNC_NOT_REQUIRED, "SyncNotRequired"},
};

const NamedCode kTypes[] = {
    {DatabaseType::USER, "USER"},
    {DatabaseType::RIGHTS, "RIGHTS"},
    {DatabaseType::NODE, "NODE"},
    {DatabaseType::STATISTIC, "STATISTIC"},
};

}  // namespace database_codes

const char* DatabasePurpose::name(int32_t purpose) {
  return code_names::nameOf(database_codes::kPurposes, purpose);
}

const char* DatabaseResultPurpose::name(int32_t purpose) {
  return code_names::nameOf(database_codes::kResultPurposes, purpose);
}

// The same byte reads differently by purpose: a result of 0 is "FALSE" for USERS_DB_CLEARED but
// "SyncWithAll" for SYNC_STATUS. A sync status of 3 or of 9 finds no name and gives "INVALID".
const char* DatabaseResultPurpose::resultName(int32_t purpose, uint8_t result) {
  if (purpose != SYNC_STATUS) return result != 0 ? "TRUE" : "FALSE";
  const char* name = code_names::nameOf(database_codes::kSyncStatuses, result);
  return *name != '\0' ? name : "INVALID";
}

const char* DatabaseType::name(int32_t type) {
  return code_names::nameOf(database_codes::kTypes, type);
}
