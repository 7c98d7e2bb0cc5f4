#include "sim/SimUpdatePackets.h"

namespace sim {

namespace {

constexpr uint8_t kTransferLinkAddress = 0x70;
// 70 70, count, command.
constexpr size_t kTransferDataOffset = 4;
// Type, block (2 bytes), count, SCP code.
constexpr size_t kFirmwareDataHeaderSize = 5;
// The firmware header and the sector number.
constexpr size_t kSectorDataHeaderSize = kFirmwareDataHeaderSize + 2;

Bytes transferLinkMessage(uint8_t command, const Bytes& data) {
  Bytes packet = {kTransferLinkAddress, kTransferLinkAddress, static_cast<uint8_t>(data.size() + 1),
                  command};
  packet.insert(packet.end(), data.begin(), data.end());
  return packet;
}

// Firmware transfer data: type, block 0, the count of what follows the
// count, `scpCode`, `rest`.
Bytes firmwareTransferData(uint8_t scpCode, const Bytes& rest) {
  Bytes data = {transfer::kFirmware, 0, 0, static_cast<uint8_t>(rest.size() + 1), scpCode};
  data.insert(data.end(), rest.begin(), rest.end());
  return data;
}

}  // namespace

Bytes transferMessage(const Bytes& data) {
  return transferLinkMessage(transfer::kTransferSend, data);
}

Bytes sectorRequest(uint16_t sector) {
  return transferMessage(firmwareTransferData(
      transfer::kSectorDone, {static_cast<uint8_t>(sector >> 8), static_cast<uint8_t>(sector)}));
}

std::optional<SectorMessage> sectorOf(const Bytes& packet) {
  if (packet.size() != kTransferDataOffset + kSectorDataHeaderSize + transfer::kSectorSize)
    return {};
  // The sector number and the data: what a sector message of this number
  // and data would carry behind its SCP code.
  const Bytes rest(packet.begin() + kTransferDataOffset + kFirmwareDataHeaderSize, packet.end());
  if (packet != transferMessage(firmwareTransferData(transfer::kDownload, rest))) return {};
  return SectorMessage{static_cast<uint16_t>(rest[0] << 8 | rest[1]),
                       Bytes(rest.begin() + 2, rest.end())};
}

bool isRun(const Bytes& packet) {
  return packet == transferMessage(firmwareTransferData(transfer::kRun, {}));
}

bool isUpgradeFirmware(const Bytes& packet, const Bytes& destination, const Bytes& source) {
  Bytes data = destination;
  data.insert(data.end(), source.begin(), source.end());
  data.push_back(transfer::kUpgradeFirmware);
  return packet == transferLinkMessage(transfer::kControl, data);
}

}  // namespace sim
