#include "matrixapp/packets/configure/ConfigureNames.h"

namespace configure_names {

struct NamedCode {
  uint32_t code;
  const char* name;
};

const NamedCode kPurposes[] = {
    {1, "NAME"}, {6, "SUN COUNTRY"}, {8, "UID"}, {9, "DATE TIME"}, {10, "ACTIVE TIME"}};
const char* const kActions[] = {"SET", "GET", "RESPONSE", "ACK"};
constexpr uint32_t kAck = 3;

}  // namespace configure_names

const char* ConfigureNames::action(uint32_t action, bool withAck) {
  if (action > configure_names::kAck || (action == configure_names::kAck && !withAck)) return "";
  return configure_names::kActions[action];
}

const char* ConfigureNames::purpose(uint32_t purpose) {
  for (const configure_names::NamedCode& entry : configure_names::kPurposes) {
    if (entry.code == purpose) return entry.name;
  }
  return "";
}
