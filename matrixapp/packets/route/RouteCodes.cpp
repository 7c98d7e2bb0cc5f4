/*
 * Turns the codes of the route packets into text for the prints. Each function searches its own
 * small static table through the same lookup, so a new code needs both its enum value and a table
 * row to be shown by name.
 */
#include "matrixapp/packets/route/RouteCodes.h"

#include "matrixapp/packets/CodeNames.h"
#include "matrixapp/packets/Packet.h"

const char* RouteMode::name(int32_t mode) {
  static const code_names::NamedCode kNames[] = {
      {NONE, "NONE"}, {SHARED, "SHARED"}, {PRIVATE, "PRIVATE"}, {BIOS, "BIOS"}};
  return code_names::nameOf(kNames, mode);
}

const char* RouteRefuseReason::name(int32_t reason) {
  static const code_names::NamedCode kNames[] = {
      {PRIVATE_REFUSED, "PRIVATE REFUSED"},   {SHARED_REFUSED, "SHARED REFUSED"},
      {UNSUPPORTED_MODE, "UNSUPPORTED MODE"}, {PATH_NOT_AVAILABLE, "PATH NOT AVAILABLE"},
      {PATH_IS_BUSY, "PATH IS BUSY"},         {ZOR_BUSY, "ZOR BUSY"},
      {BIOS_REFUSED, "BIOS_REFUSED"},
  };
  return code_names::nameOf(kNames, reason);
}

const char* RoutePodPurpose::name(int32_t purpose) {
  // A grant is the port number plus 0x10: port 2 is 0x12, while 0x02 says that port 2 is active.
  static const code_names::NamedCode kNames[] = {
      {NO_ACTIVE_USER, "NO ACTIVE USER"}, {PORT1_ACTIVE, "PORT1 ACTIVE"},
      {PORT2_ACTIVE, "PORT2 ACTIVE"},     {GRANTED_PORT1, "GRANTED PORT1"},
      {GRANTED_PORT2, "GRANTED PORT2"},   {MATING_CALL, "MATING CALL"},
  };
  return code_names::nameOf(kNames, purpose);
}

const char* PodInputState::name(int32_t state) {
  static const code_names::NamedCode kNames[] = {
      {NONE, "None"}, {PORT1, "Port1"}, {PORT2, "Port2"}, {NO_CHANGE, "NoChange"}};
  return code_names::nameOf(kNames, state);
}

const char* packetActionName(int32_t action) {
  static const code_names::NamedCode kNames[] = {
      {SET, "SET"}, {GET, "GET"}, {RESPONSE, "RESPONSE"}};
  return code_names::nameOf(kNames, action);
}

void printModes(std::ostream& out, int32_t keymse, int32_t video) {
  // Starts with a space, so callers need none before it. An unknown code leaves empty brackets:
  // video 9 prints as Video[].
  out << " Keymse[" << RouteMode::name(keymse) << "] Video[" << RouteMode::name(video) << "]";
}
