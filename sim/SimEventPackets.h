// Event packets as simulated switches and stations send them and tests read
// them, byte by byte and without matrixapp's packet classes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimPackets.h"

namespace sim {

namespace event {
constexpr uint8_t kName = 0x92;
// Byte 20: the event type.
constexpr size_t kTypeOffset = 20;
constexpr uint8_t kCipOn = 17;
constexpr uint8_t kCipOff = 18;
constexpr uint8_t kZorOn = 19;
constexpr uint8_t kZorOff = 20;
constexpr uint8_t kKivOn = 21;
constexpr uint8_t kKivOff = 22;
constexpr uint8_t kNameUpdated = 35;
// EventDeviceMultiple: the last flag, the count and the entries.
constexpr size_t kLastOffset = 21;
constexpr size_t kCountOffset = 22;
constexpr size_t kMultipleSize = 213;
}  // namespace event

// A pod of a batch: its Uid and name.
using PodEntry = std::pair<Bytes, std::string>;

// EventDevice, 61 bytes: `type`, `device`, its name and both ports.
Bytes eventDevice(const Bytes& destination, const Bytes& source, uint8_t type, const Bytes& device,
                  const std::string& name, uint8_t localPort, uint8_t remotePort);
// EventDeviceMultiple, 213 bytes: `type`, the last flag and up to five pods
// (name, then Uid), the rest zero.
Bytes eventDeviceMultiple(const Bytes& destination, const Bytes& source, uint8_t type, bool last,
                          const std::vector<PodEntry>& pods);
// EventName, 127 bytes: `type`, `device`, old and new name, the station
// and the name of who changed it.
Bytes eventName(const Bytes& destination, const Bytes& source, uint8_t type, const Bytes& device,
                const std::string& oldName, const std::string& newName, const Bytes& station,
                const std::string& changedBy);
// Whether `packet` is an EventDevice of `type` for `device`.
bool isDeviceEvent(const Bytes& packet, uint8_t type, const Bytes& device);

}  // namespace sim
