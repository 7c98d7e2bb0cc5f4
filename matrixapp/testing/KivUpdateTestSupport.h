// Kiv in the name: a user station.
// Helpers of the station update tests: station update files built from
// their definition (image, signature record at 512, CRC-16/XMODEM low byte
// first), written into a simulated unit's upload folder, and the script of
// a station loader that takes such a file and starts it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/TestUnit.h"
#include "sim/SimStationLoader.h"
#include "sim/SimUpdatePackets.h"

namespace kiv_update_test {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kDeviceEcho = 0x71;
constexpr size_t kRecordOffset = 512;
constexpr size_t kRecordSize = 60;

// CRC-16/XMODEM bit by bit.
inline uint16_t xmodemCrc(const Bytes& bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// A station file: `size` image bytes marked by `seed`, the signature
// record at 512 (cut off when the image is shorter), then the CRC.
inline Bytes stationFile(size_t size, uint8_t seed = 3, const std::string& logo = "CORVANE") {
  Bytes file(size);
  for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i * 7 + seed);
  Bytes record(kRecordSize, 0xEE);
  const uint32_t magic = 0x12345678;
  for (int i = 0; i < 4; ++i)
    record[static_cast<size_t>(i)] = static_cast<uint8_t>(magic >> (8 * i));
  std::memcpy(record.data() + 12, logo.data(), std::min<size_t>(logo.size(), 8));
  std::memcpy(record.data() + 20, "QVT-KIV1", 8);
  for (size_t i = 0; i < record.size() && kRecordOffset + i < size; ++i)
    file[kRecordOffset + i] = record[i];
  const uint16_t crc = xmodemCrc(file);
  file.push_back(static_cast<uint8_t>(crc & 0xFF));
  file.push_back(static_cast<uint8_t>(crc >> 8));
  return file;
}

inline Bytes withBadCrc(Bytes file) {
  file.back() ^= 0x5A;
  return file;
}

// Writes `bytes` as upload-folder file `name` of `unit`.
inline void upload(const platform::TestUnit& unit, const std::string& name, const Bytes& bytes) {
  std::ofstream(unit.file("home/adminupgrade_user/" + name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline size_t sectorsOf(const Bytes& file) {
  return (file.size() + sim::transfer::kSectorSize - 1) / sim::transfer::kSectorSize;
}

// What a station's loader does for one file: waits for the upgrade command
// (answering the ping before it), asks for every sector and one more, which
// brings the run message, then pings from its new image.
inline void takeFile(sim::LoaderScript& script, const Bytes& file) {
  using sim::LoaderStep;
  script.push_back(LoaderStep::await(sim::transfer::kControl));
  for (size_t sector = 0; sector <= sectorsOf(file); ++sector) {
    script.push_back(LoaderStep::deliver(sim::sectorRequest(static_cast<uint16_t>(sector))));
    script.push_back(LoaderStep::await(sim::transfer::kTransferSend));
  }
  script.push_back(LoaderStep::deliver(sim::devicePing()));
  script.push_back(LoaderStep::await(kDeviceEcho));
}

// The file as the station stored it from the sectors it got (the padding
// of the last sector cut to the file's size).
inline Bytes storedImage(const sim::SimStationLoader& station, size_t size) {
  Bytes image;
  for (const Bytes& packet : station.packetsWith(sim::transfer::kTransferSend)) {
    if (std::optional<sim::SectorMessage> sector = sim::sectorOf(packet)) {
      const size_t at = size_t{sector->number} * sim::transfer::kSectorSize;
      if (image.size() < at + sector->data.size()) image.resize(at + sector->data.size());
      std::copy(sector->data.begin(), sector->data.end(), image.begin() + static_cast<long>(at));
    }
  }
  image.resize(std::min(image.size(), size));
  return image;
}

}  // namespace kiv_update_test
