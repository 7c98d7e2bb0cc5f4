// The users a user-list packet carries: three parallel lists (names,
// priorities, passwords) and their 61-byte wire entries:
//   0 name (30)   30 priority (1)   31 password (30)
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "matrixapp/base/WideName.h"

struct UserList {
  static constexpr size_t kEntrySize = 61;

  std::vector<WideName> names;
  std::vector<uint32_t> priorities;
  std::vector<WideName> passwords;

  size_t size() const { return names.size(); }
  // Appends `count` entries from `at` of `size` received bytes; fields
  // beyond the end read as 0.
  void read(const uint8_t* bytes, size_t size, size_t at, size_t count);
  // Writes the first `maximum` entries (at most all) from `out`; a
  // position missing from the priorities or passwords is written as 0.
  void write(uint8_t* out, size_t maximum) const;
  // Per entry " [" position "]Name[" name "]Priority[" name "]" and a line
  // end; passwords never show.
  void print(std::ostream& out) const;
};
