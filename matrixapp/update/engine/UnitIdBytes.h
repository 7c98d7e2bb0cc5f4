// The class library's unit identifier as bytes and as the application's
// Uid, for the link messages that carry one.
#pragma once

#include <array>
#include <cstdint>

#include "lib/id/CorvaneUid.h"
#include "matrixapp/base/Uid.h"

using UnitIdBytes = std::array<uint8_t, Uid::kSize>;

UnitIdBytes unitIdBytes(const classlib::CorvaneUid& unitId);
// The same 8 bytes, whatever their family code (the Uid is valid as its own
// check finds it).
Uid toUid(const classlib::CorvaneUid& unitId);
