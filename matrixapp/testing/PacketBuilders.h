// Test helpers: application packets as received bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "matrixapp/base/Uid.h"

using Bytes = std::vector<uint8_t>;

// A short-form packet of `size` bytes (4..255): 60 60 size-3 command, then
// bytes counting up from 4.
Bytes shortPacket(size_t size, uint8_t command = 0x45);

// A long-form packet of `size` bytes: length size-3 big-endian, FF, command,
// then bytes counting up in sevens.
Bytes longPacket(size_t size, uint8_t command = 0x6E);

// A short-form packet addressed by Uid, `size` bytes (at least 4, default
// 22): 60 60 size-3 command, destination, source, zeros. One shorter than 20
// bytes is cut inside its Uids.
Bytes uidPacket(uint8_t command, const Uid& destination, const Uid& source, size_t size = 22);

// Pieces of expected wire forms: the parts one after the other, a Uid's 8
// bytes, and the 30-byte form of a name (each character high byte first,
// zero-padded).
Bytes concat(std::initializer_list<Bytes> parts);
Bytes uidBytes(const Uid& uid);
Bytes nameBytes(const char* text);
