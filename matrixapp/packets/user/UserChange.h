// What the user packets share: the priority names of their prints and the
// step after a change to the user table.
#pragma once

#include <cstdint>

#include "matrixapp/base/WideName.h"

class UidPacket;

// 1 "USER", 15 "ADMIN", 255 "SUPERUSER"; any other prints as "".
const char* userPriorityName(uint32_t priority);

class UserChange {
 public:
  // How a replicated change that failed here may still count as done:
  // the state it asked for holds already.
  enum class Fallback { USER_CREATED, USER_UPDATED, USER_DELETED };

  // The after-step of an allowed change outside commissioning: a change
  // that succeeded is marked for replication when this switch is the
  // master or a station sent it; one from a switch that failed counts as
  // done when the table already holds what it asked for. Returns the
  // result to answer; `done` as it is while commissioning.
  static bool afterStep(UidPacket& packet, bool done, Fallback fallback, const WideName& name,
                        const WideName& password, uint32_t priority);

 private:
  static bool targetHolds(Fallback fallback, const WideName& name, const WideName& password,
                          uint32_t priority);
};
