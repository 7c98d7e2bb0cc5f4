// Application packets as the simulated devices build and read them, byte by
// byte and without matrixapp's packet classes, so tests that use the
// simulators check the switch's wire form on their own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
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
constexpr uint8_t kSystem = 0x80;
constexpr uint8_t kSystemInfo = 0x8C;
constexpr uint8_t kEventDevice = 0x91;
constexpr uint8_t kEventDeviceMultiple = 0x96;
constexpr uint8_t kConfigure = 0xC0;
constexpr uint8_t kConfigureName = 0xC1;
}  // namespace command

// Byte 20 and 21 of the switch's requests: action GET, purposes INFO
// (System) and NAME (Configure); RESPONSE of ConfigureName.
namespace request {
constexpr uint8_t kGet = 1;
constexpr uint8_t kResponse = 2;
constexpr uint8_t kInfo = 12;
constexpr uint8_t kName = 1;
}  // namespace request

// Block types of a system-information block list.
namespace block {
constexpr uint8_t kHardware = 2;
constexpr uint8_t kFirmware = 3;
constexpr uint8_t kIdentity = 6;
constexpr uint8_t kSoftwareCapabilities = 11;
}  // namespace block

// Software-capability bits: a pod with either takes part in routes itself.
namespace capability {
constexpr uint32_t kMdm = 4;
constexpr uint32_t kDualPort = 8;
}  // namespace capability

constexpr size_t kUidSize = 8;
constexpr size_t kNameSize = 30;
constexpr uint32_t kApplicationVersion = 0x01020304;

// Who a simulated device is, as it answers the switch: its Uid, its own
// number of the link (carried in its echo), its name, and the application
// version and software capabilities of its block list. A version of 0 is a
// pod in its boot loader: it answers a component-id request only, not pings
// and not the information and name requests.
struct DevicePersona {
  Bytes uid;
  uint8_t ownPort = 1;
  std::string name;
  uint32_t applicationVersion = kApplicationVersion;
  uint32_t capabilities = 0;
};

// Whether a packet is the one a test waits for.
using PacketTest = std::function<bool(const Bytes& packet)>;

// Removes and returns the oldest of `packets` with `command` that `accept`
// takes (any, without one).
std::optional<Bytes> takeFirst(std::deque<Bytes>& packets, uint8_t command,
                               const PacketTest& accept);

// `parts` one after another.
Bytes joined(std::initializer_list<Bytes> parts);
// `count` bytes of `bytes` from `from`; empty when they are not all there.
Bytes slice(const Bytes& bytes, size_t from, size_t count);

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
// `applicationVersion`) and identity (`uid`); a fourth with the software
// capabilities when they are not 0.
Bytes deviceBlockList(const Bytes& uid, uint32_t applicationVersion, uint32_t capabilities = 0);
// A short-form packet: 60 60, its length - 3, `command`, `destination`,
// `source`, then `fields`.
Bytes addressedPacket(uint8_t command, const Bytes& destination, const Bytes& source,
                      const Bytes& fields = {});
// A name's 30 bytes: each of its first 15 characters as 00 and the
// character, zero-padded.
Bytes nameField(const std::string& name);
// The answer to an information request: SystemInfo from `source` to
// `destination` with `name`, then `blockList`.
Bytes systemInfo(const Bytes& destination, const Bytes& source, const std::string& name,
                 const Bytes& blockList);
// The answer to a name request: ConfigureName RESPONSE with `name`.
Bytes configureNameResponse(const Bytes& destination, const Bytes& source, const std::string& name);
// The Uid at bytes 12..19 of a packet (the sender); empty when it is
// shorter.
Bytes sourceOf(const Bytes& packet);

// What a simulated device `me` answers to `request` of the switch: a
// DeviceEcho to a DevicePing, its block list to a ComponentIdRequest, its
// SystemInfo to System GET INFO and its name to Configure GET NAME (each
// addressed to the asker); nothing to anything else. A device in its boot
// loader answers the component-id request only.
std::optional<Bytes> identityAnswer(const Bytes& request, const DevicePersona& me);

}  // namespace sim
