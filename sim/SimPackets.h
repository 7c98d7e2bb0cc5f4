// Application packets as the simulated devices build and read them, byte by
// byte and without matrixapp's packet classes, so tests that use the
// simulators check the switch's wire form on their own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

namespace command {
constexpr uint8_t kComponentIdRequest = 0x08;
constexpr uint8_t kComponentIdResponse = 0x09;
constexpr uint8_t kStatusRequest = 0x46;
constexpr uint8_t kZorReportNet = 0x4C;
constexpr uint8_t kDevicePing = 0x70;
constexpr uint8_t kDeviceEcho = 0x71;
}  // namespace command

// Block types of a system-information block list.
namespace block {
constexpr uint8_t kHardware = 2;
constexpr uint8_t kFirmware = 3;
constexpr uint8_t kIdentity = 6;
}  // namespace block

constexpr size_t kUidSize = 8;

// Whether a packet is the one a test waits for.
using PacketTest = std::function<bool(const Bytes& packet)>;

// Removes and returns the oldest of `packets` with `command` that `accept`
// takes (any, without one).
std::optional<Bytes> takeFirst(std::deque<Bytes>& packets, uint8_t command,
                               const PacketTest& accept);

// A simulated device's Uid: 01 1A 0E 00, `number` (2 bytes), `family`, 10.
Bytes deviceUid(uint8_t family, uint16_t number);

// Byte 3 of a packet, 0 for one shorter than 4 bytes.
uint8_t commandOf(const Bytes& packet);

// 70 70 01 70.
Bytes devicePing();
// 70 70 0A 71, `uid` (8 bytes), `port`.
Bytes deviceEcho(const Bytes& uid, uint8_t port);
// 70 70 01 08.
Bytes componentIdRequest();
// 60 60, the list's length + 1, 09, then `blockList`.
Bytes componentIdResponse(const Bytes& blockList);
// A block list of three blocks: hardware, firmware (application version
// `applicationVersion`) and identity (`uid`).
Bytes deviceBlockList(const Bytes& uid, uint32_t applicationVersion);
// A short-form packet: 60 60, its length - 3, `command`, `destination`,
// `source`, then `fields`.
Bytes addressedPacket(uint8_t command, const Bytes& destination, const Bytes& source,
                      const Bytes& fields = {});

// What a simulated device with `uid` answers to `request` of the switch: a
// DeviceEcho (with `ownPort`, its own number of the link) to a DevicePing,
// its block list to a ComponentIdRequest; nothing to anything else.
std::optional<Bytes> identityAnswer(const Bytes& request, const Bytes& uid, uint8_t ownPort);

}  // namespace sim
