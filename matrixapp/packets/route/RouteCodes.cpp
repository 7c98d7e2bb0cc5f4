#include "matrixapp/packets/route/RouteCodes.h"

#include <cstddef>

#include "matrixapp/packets/Packet.h"

namespace {

struct Named {
  int32_t value;
  const char* name;
};

template <size_t N>
const char* lookUp(const Named (&table)[N], int32_t value) {
  for (const Named& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return "";
}

}  // namespace

const char* RouteMode::name(int32_t mode) {
  static const Named kNames[] = {
      {NONE, "NONE"}, {SHARED, "SHARED"}, {PRIVATE, "PRIVATE"}, {BIOS, "BIOS"}};
  return lookUp(kNames, mode);
}

const char* RouteRefuseReason::name(int32_t reason) {
  static const Named kNames[] = {
      {PRIVATE_REFUSED, "PRIVATE REFUSED"},   {SHARED_REFUSED, "SHARED REFUSED"},
      {UNSUPPORTED_MODE, "UNSUPPORTED MODE"}, {PATH_NOT_AVAILABLE, "PATH NOT AVAILABLE"},
      {PATH_IS_BUSY, "PATH IS BUSY"},         {ZOR_BUSY, "ZOR BUSY"},
      {BIOS_REFUSED, "BIOS_REFUSED"},
  };
  return lookUp(kNames, reason);
}

const char* RoutePodPurpose::name(int32_t purpose) {
  static const Named kNames[] = {
      {NO_ACTIVE_USER, "NO ACTIVE USER"}, {PORT1_ACTIVE, "PORT1 ACTIVE"},
      {PORT2_ACTIVE, "PORT2 ACTIVE"},     {GRANTED_PORT1, "GRANTED PORT1"},
      {GRANTED_PORT2, "GRANTED PORT2"},   {MATING_CALL, "MATING CALL"},
  };
  return lookUp(kNames, purpose);
}

const char* PodInputState::name(int32_t state) {
  static const Named kNames[] = {
      {NONE, "None"}, {PORT1, "Port1"}, {PORT2, "Port2"}, {NO_CHANGE, "NoChange"}};
  return lookUp(kNames, state);
}

const char* packetActionName(int32_t action) {
  static const Named kNames[] = {{SET, "SET"}, {GET, "GET"}, {RESPONSE, "RESPONSE"}};
  return lookUp(kNames, action);
}

void printModes(std::ostream& out, int32_t keymse, int32_t video) {
  out << " Keymse[" << RouteMode::name(keymse) << "] Video[" << RouteMode::name(video) << "]";
}
