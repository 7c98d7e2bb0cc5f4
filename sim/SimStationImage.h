// User-station update files as a station's loader checks them and tests
// build them, byte by byte and without matrixapp's classes:
//
//   offset   size    content
//   0        n - 2   the firmware image
//   512      60      the firmware signature record (inside the image)
//   n - 2    2       CRC-16/XMODEM of bytes 0 .. n-3, low byte first
//
// Signature record: magic (4 bytes, little-endian, 0x12345678 or
// 0x12345679), 8 bytes, logo (8 characters, "CORVANE" padded), device type
// (8 characters beginning with "QVT"), 32 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimPackets.h"

namespace sim {

namespace station_file {
constexpr size_t kSignatureOffset = 512;
constexpr size_t kSignatureSize = 60;
constexpr size_t kCrcSize = 2;
// The shortest file that holds the signature record and the CRC.
constexpr size_t kMinimumSize = kSignatureOffset + kSignatureSize + kCrcSize;
constexpr uint32_t kMagic = 0x12345678;
constexpr const char* kLogo = "CORVANE";
constexpr const char* kDeviceType = "QVT1024";
}  // namespace station_file

// CRC-16/XMODEM (polynomial 0x1021, initial value 0, most significant bit
// first, no final inversion) of the first `count` bytes, computed bit by
// bit.
uint16_t crc16Xmodem(const Bytes& bytes, size_t count);

// A signature record with these fields, each text NUL-padded to 8 bytes.
Bytes firmwareSignature(uint32_t magic = station_file::kMagic,
                        const std::string& logo = station_file::kLogo,
                        const std::string& deviceType = station_file::kDeviceType);

// A station update file of `size` bytes (at least kMinimumSize): image
// bytes that follow from `seed`, `signature` at offset 512, the CRC last.
Bytes stationUpdateFile(size_t size, uint8_t seed, const Bytes& signature = firmwareSignature());

// Whether the last two bytes of `file` are the CRC of the bytes before them.
bool hasValidCrc(const Bytes& file);

// The file a loader got in 128-byte sectors, the last one padded with
// 0xFF: the longest prefix that ends within the last sector, before
// padding only, and carries a valid CRC. Nothing when no prefix does.
std::optional<Bytes> fileFromSectors(const Bytes& sectors);

}  // namespace sim
