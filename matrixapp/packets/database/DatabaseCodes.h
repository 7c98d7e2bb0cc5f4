// The coded one-byte fields of the database request packets with their
// printed names. Fields are held as 32-bit integers and sent as their low
// byte; a value outside a table prints as "".
#pragma once

#include <cstdint>

// What a Database request asks for (byte 20).
struct DatabasePurpose {
  enum : int32_t {
    START_COMMISION = 0,
    EXIT_COMMISION = 1,
    CLEAR_USERS = 2,
    CLEAR_SERVERS = 3,
    GET_USER_LIST = 4,
    GET_SERVER_LIST = 5,
    CLEAR_RIGHTS = 6,
    START_DB_SYNC = 13,
    EXIT_DB_SYNC = 14,
    GET_SYNC_STATUS = 16,
    GET_REPLICATION_STATUS = 17,
    CLEAR_NODES = 18,
    CLEAR_STATISTICS = 19,
  };
  static const char* name(int32_t purpose);
};

// What a DatabaseResult answers (byte 20).
struct DatabaseResultPurpose {
  enum : int32_t {
    STARTED_COMMISION = 0,
    EXITED_COMMISION = 1,
    USERS_DB_CLEARED = 2,
    SERVER_DB_CLEARED = 3,
    RIGHTS_DB_CLEARED = 4,
    UPDATED_USER = 6,
    USER_CREATED = 7,
    USER_DELETED = 8,
    CHANGED_NAME = 9,
    GOT_USER_LIST = 10,
    GOT_SERVER_RIGHTS = 11,
    GOT_SERVER_LIST = 12,
    STARTED_DB_SYNC = 13,
    EXITED_DB_SYNC = 14,
    DELETED_SERVERS = 15,
    SYNC_STATUS = 16,
    REPLICATION_STATUS = 17,
    CLUSTER_LIST = 18,
    NODES_DB_CLEARED = 19,
    STATISTIC_DB_CLEARED = 20,
    USER_CLEAR_REQUIRED = 21,
    RIGHTS_CLEAR_REQUIRED = 22,
  };
  static const char* name(int32_t purpose);
  // The result byte's name: a sync status for SYNC_STATUS, else "TRUE" or
  // "FALSE".
  static const char* resultName(int32_t purpose, uint8_t result);
};

// The answer to GET SYNC STATUS; the switch sends INVALID to an asker that
// is not its management software.
struct SyncStatus {
  enum : uint8_t { SYNC_WITH_ALL = 0, SYNC_WITH_MASTER = 1, SYNC_NOT_REQUIRED = 2, INVALID = 3 };
};

// The table a DatabaseClearRequired asks about (byte 20).
struct DatabaseType {
  enum : int32_t { USER = 0, RIGHTS = 1, NODE = 2, STATISTIC = 3 };
  static const char* name(int32_t type);
};
