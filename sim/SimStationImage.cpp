/*
 * Builds synthetic update files and recognises them again. stationUpdateFile lays a signature over
 * patterned bytes and closes the file with a CRC over all that precedes it. hasValidCrc recomputes
 * that CRC, and fileFromSectors relies on it to tell where a file ends once its last sector has
 * been padded.
 */
#include "sim/SimStationImage.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint16_t kImageCrcPolynomial = 0x1021;
constexpr size_t kImageFieldSize = 8;
constexpr size_t kImageLogoOffset = 12;
constexpr size_t kImageDeviceTypeOffset = 20;
constexpr size_t kImageSectorBytes = 128;
constexpr uint8_t kImagePadding = 0xFF;

// Text beyond 8 characters is cut; shorter text keeps the record's zeros behind it.
void putImageText(Bytes& record, size_t offset, const std::string& text) {
  std::copy_n(text.begin(), std::min(text.size(), kImageFieldSize), record.begin() + offset);
}

}  // namespace

uint16_t crc16Xmodem(const Bytes& bytes, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ kImageCrcPolynomial)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

Bytes firmwareSignature(uint32_t magic, const std::string& logo, const std::string& deviceType) {
  Bytes record(station_file::kSignatureSize, 0);
  for (size_t i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(magic >> (8 * i));
  putImageText(record, kImageLogoOffset, logo);
  putImageText(record, kImageDeviceTypeOffset, deviceType);
  return record;
}

Bytes stationUpdateFile(size_t size, uint8_t seed, const Bytes& signature) {
  Bytes file(std::max(size, station_file::kMinimumSize));
  // The i / 256 term shifts the pattern from one 256-byte block to the next; i * 13 alone repeats
  // after 256 bytes, which would make the blocks identical.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(seed + i * 13 + i / 256);
  std::copy(signature.begin(), signature.end(), file.begin() + station_file::kSignatureOffset);
  const size_t imageSize = file.size() - station_file::kCrcSize;
  // The signature has to be in place by now, since the CRC covers it too.
  const uint16_t crc = crc16Xmodem(file, imageSize);
  file[imageSize] = static_cast<uint8_t>(crc);
  file[imageSize + 1] = static_cast<uint8_t>(crc >> 8);
  return file;
}

bool hasValidCrc(const Bytes& file) {
  if (file.size() < station_file::kCrcSize) return false;
  const size_t imageSize = file.size() - station_file::kCrcSize;
  return crc16Xmodem(file, imageSize) == (file[imageSize] | file[imageSize + 1] << 8);
}

std::optional<Bytes> fileFromSectors(const Bytes& sectors) {
  const size_t shortest =
      std::max(station_file::kCrcSize,
               sectors.size() > kImageSectorBytes ? sectors.size() - kImageSectorBytes + 1 : 0);
  // A 700-byte file arrives as 768 bytes, so shortest is 641: sizes 768 down to 701 each give up
  // one 0xFF, then 700 matches. shortest is at least 2, so sectors[size - 1] stays in range and
  // empty input skips the loop.
  for (size_t size = sectors.size(); size >= shortest; --size) {
    Bytes file(sectors.begin(), sectors.begin() + static_cast<long>(size));
    if (hasValidCrc(file)) return file;
    if (sectors[size - 1] != kImagePadding) break;  // what lies before is no padding
  }
  return std::nullopt;
}

}  // namespace sim
