// The printed names of a packet field's codes, as the packet prints show
// them: a table of (code, name), in which a code it does not list has no
// name (""). In a namespace of its own, so the unity builds never meet a
// file's own helpers of the same names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace code_names {

struct NamedCode {
  int32_t code;
  const char* name;
};

template <size_t N>
const char* nameOf(const NamedCode (&table)[N], int32_t code) {
  for (const NamedCode& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return "";
}

}  // namespace code_names
