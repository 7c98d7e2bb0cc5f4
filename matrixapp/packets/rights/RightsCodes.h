// The coded fields of the rights, hotkey and server-list packets with their
// printed names, and the wire entries those packets share. A code outside a
// table prints as "".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

// 0 "NONE", 1 "VIEW", 2 "NORMAL", 3 "POWER", 4 "PREEMTIVE ".
const char* accessRightName(uint32_t right);
// 0 "[None]", 1..12 "[Ctrl-f1]".."[Ctrl-f12]".
const char* hotkeyName(uint32_t code);

// What a DatabaseUserData asks or answers (byte 20).
struct UserDataPurpose {
  enum : int32_t {
    CLEAR_RIGHTS = 0,
    GET_RIGHTS = 1,
    GOT_RIGHTS = 2,
    ERROR_USER_RIGHTS = 3,
    CLEAR_HOTKEYS = 4,
    GET_HOTKEYS = 5,
    GOT_HOTKEYS = 6,
    ERROR_HOTKEYS = 7,
  };
  static const char* name(int32_t purpose);
};

// A user's rights by server, in ascending Uid order; 10-byte wire entries:
//   0 server Uid (8)   8 access right (1)   9 reserved, 0
struct RightsEntries {
  static constexpr size_t kEntrySize = 10;
  using Map = std::map<Uid, uint32_t>;

  // Pairs servers[i] with rights[i] (the shorter list decides).
  static Map fromLists(const std::vector<Uid>& servers, const std::vector<uint32_t>& rights);
  // `count` entries from `at` of `size` received bytes, whole entries only.
  static Map read(const uint8_t* bytes, size_t size, size_t at, size_t count);
  static void write(const Map& rights, uint8_t* out);
  // Per entry " [R" position "]ServerUid" Uid "Access[" name "]" and a
  // line end.
  static void print(std::ostream& out, const Map& rights);
};

// Servers with their names; 38-byte wire entries: 0 name (30), 30 Uid (8).
struct ServerEntries {
  static constexpr size_t kEntrySize = 38;

  std::vector<WideName> names;
  std::vector<Uid> uids;

  size_t size() const { return uids.size(); }
  // Appends `count` whole entries from `at` of `size` received bytes.
  void read(const uint8_t* bytes, size_t size, size_t at, size_t count);
  // Writes every entry from `out`; a missing name is written as zeros.
  void write(uint8_t* out) const;
};

// Server Uids in 8-byte wire entries.
struct UidEntries {
  // `count` whole Uids from `at` of `size` received bytes.
  static std::vector<Uid> read(const uint8_t* bytes, size_t size, size_t at, size_t count);
  static void write(const std::vector<Uid>& uids, uint8_t* out);
  // Per server " Device[" position "] UID " Uid and a line end.
  static void print(std::ostream& out, const std::vector<Uid>& uids);
};
