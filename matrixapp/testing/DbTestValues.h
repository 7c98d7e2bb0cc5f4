// Test helpers: the names and server Uids the database tests share.
#pragma once

#include <cstdint>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

inline WideName W(const char* text) { return WideName(text); }

// A server pod whose Uid differs from the others only in byte 5.
inline Uid server(uint8_t n) { return Uid(1, 2, 3, 4, 5, n, 0x10, 7); }
