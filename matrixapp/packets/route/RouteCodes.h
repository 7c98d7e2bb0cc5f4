// The coded one-byte fields of the route packets with their printed names.
// Fields are held as 32-bit integers and sent as their low byte; a value
// outside a table is carried and passed on unchanged and prints as "".
#pragma once

#include <cstdint>
#include <ostream>

// Keyboard/mouse mode and video mode of a route.
struct RouteMode {
  enum : int32_t { NONE = 0, SHARED = 1, PRIVATE = 2, BIOS = 3 };
  static const char* name(int32_t mode);
};

// Why a route was refused (byte 21 of RouteRefuse); 4 is not used.
struct RouteRefuseReason {
  enum : int32_t {
    PRIVATE_REFUSED = 1,
    SHARED_REFUSED = 2,
    UNSUPPORTED_MODE = 3,
    PATH_NOT_AVAILABLE = 5,
    PATH_IS_BUSY = 6,
    ZOR_BUSY = 7,
    BIOS_REFUSED = 8,
  };
  static const char* name(int32_t reason);
};

// What a RoutePod asks or tells about a dual-input pod's active input.
struct RoutePodPurpose {
  enum : int32_t {
    NO_ACTIVE_USER = 0x00,
    PORT1_ACTIVE = 0x01,
    PORT2_ACTIVE = 0x02,
    GRANTED_PORT1 = 0x11,
    GRANTED_PORT2 = 0x12,
    MATING_CALL = 0x99,
  };
  static const char* name(int32_t purpose);
};

// The lock, active and mode fields of CipStatus and CipReply.
struct PodInputState {
  enum : int32_t { NONE = 0, PORT1 = 1, PORT2 = 2, NO_CHANGE = 255 };
  static const char* name(int32_t state);
};

// "SET", "GET" or "RESPONSE" for the action byte of a request packet.
const char* packetActionName(int32_t action);

// " Keymse[" keymse name "] Video[" video name "]", as the route prints
// show a route's modes.
void printModes(std::ostream& out, int32_t keymse, int32_t video);
