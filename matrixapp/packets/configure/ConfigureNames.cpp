#include "matrixapp/packets/configure/ConfigureNames.h"

namespace {

struct NamedCode {
  uint32_t code;
  const char* name;
};

const NamedCode kPurposes[] = {
    {1, "NAME"}, {6, "SUN COUNTRY"}, {8, "UID"}, {9, "DATE TIME"}, {10, "ACTIVE TIME"}};
const char* const kActions[] = {"SET", "GET", "RESPONSE", "ACK"};
constexpr uint32_t kAck = 3;

}  // namespace

const char* ConfigureNames::action(uint32_t action, bool withAck) {
  if (action > kAck || (action == kAck && !withAck)) return "";
  return kActions[action];
}

const char* ConfigureNames::purpose(uint32_t purpose) {
  for (const NamedCode& entry : kPurposes) {
    if (entry.code == purpose) return entry.name;
  }
  return "";
}
