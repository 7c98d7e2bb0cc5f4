// Firmware-transfer packets as a simulated station's loader sends them and
// tests read them, byte by byte and without matrixapp's classes. The form is
// that of link application messages: 70 70, the count of the command and
// data bytes, the command, the data.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/SimPackets.h"

namespace sim {

namespace transfer {
constexpr uint8_t kTransferSend = 0x06;
constexpr uint8_t kControl = 0x45;
// Transfer type of firmware.
constexpr uint8_t kFirmware = 1;
// SCP codes: a sector sent, a sector asked for, the image started.
constexpr uint8_t kDownload = 18;
constexpr uint8_t kSectorDone = 19;
constexpr uint8_t kRun = 20;
// Purpose of the Control that starts an update.
constexpr uint8_t kUpgradeFirmware = 18;
constexpr size_t kSectorSize = 128;
}  // namespace transfer

// A transfer message carrying `data` (type, block, count, SCP code, ...).
Bytes transferMessage(const Bytes& data);
// The loader asks for `sector`: transfer data 01 00 00 03 13, the sector
// big-endian.
Bytes sectorRequest(uint16_t sector);

struct SectorMessage {
  uint16_t number = 0;
  Bytes data;  // 128 bytes
};
// A sector of the switch: transfer data 01 00 00 83 12, the sector
// big-endian, 128 bytes; nothing for any other packet.
std::optional<SectorMessage> sectorOf(const Bytes& packet);
// The switch's run message: transfer data 01 00 00 01 14.
bool isRun(const Bytes& packet);
// The switch's Control UPGRADE FIRMWARE: `destination`, `source`, 18.
bool isUpgradeFirmware(const Bytes& packet, const Bytes& destination, const Bytes& source);

}  // namespace sim
