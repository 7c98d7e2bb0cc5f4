/*
 * Builds and reads packets as plain byte vectors. A builder starts with packetHeader(), appends
 * its fields and ends with withLengthByte(), which must come last because it counts what is there.
 * Larger packets are put together from smaller pieces: a block list goes into a component-id
 * response, or behind a name into a system information packet. identityAnswer() ties these
 * together, picking the reply to a switch request from its command, its action and purpose bytes
 * and the persona. The functions share no state.
 */
#include "sim/SimPackets.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kSimApplicationAddress = 0x60;
constexpr uint8_t kSimDeviceLinkAddress = 0x70;
// Four header bytes and the 8-byte destination Uid come before the source, which ends at byte 19;
// action and purpose follow at 20 and 21.
constexpr size_t kPacketSourceOffset = 12;
constexpr size_t kRequestActionOffset = 20;
constexpr size_t kRequestPurposeOffset = 21;

// `address` twice, the length byte (filled in last), `command`.
Bytes packetHeader(uint8_t address, uint8_t command) { return {address, address, 0, command}; }

// The two address bytes and the length byte itself do not count: a DeviceEcho has 4 + 8 + 1 = 13
// bytes and gets 0x0A. The length is a single byte, so a packet may have at most 258 bytes.
Bytes& withLengthByte(Bytes& packet) {
  packet[2] = static_cast<uint8_t>(packet.size() - 3);
  return packet;
}

// Whether a request asks (GET) for `purpose` (byte 21).
bool asksFor(const Bytes& request, uint8_t purpose) {
  // The size test comes first, so a packet shorter than 22 bytes is turned down before byte 20 or
  // 21 is read.
  return request.size() > kRequestPurposeOffset && request[kRequestActionOffset] == request::kGet &&
         request[kRequestPurposeOffset] == purpose;
}

void appendBytes(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Most significant byte first: 0x01020304 becomes 01 02 03 04.
void appendLong(Bytes& to, uint32_t value) {
  appendBytes(to,
              {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

}  // namespace

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes slice(const Bytes& bytes, size_t from, size_t count) {
  return from + count <= bytes.size() ? Bytes(bytes.begin() + from, bytes.begin() + from + count)
                                      : Bytes();
}

std::optional<Bytes> takeFirst(std::deque<Bytes>& packets, uint8_t command,
                               const PacketTest& accept) {
  auto found = std::find_if(packets.begin(), packets.end(), [&](const Bytes& packet) {
    return commandOf(packet) == command && (!accept || accept(packet));
  });
  if (found == packets.end()) return std::nullopt;
  // Copied before erase(), which invalidates the iterator.
  Bytes packet = *found;
  packets.erase(found);
  return packet;
}

Bytes deviceUid(uint8_t family, uint16_t number) {
  return {0x01, 0x1A, 0x0E, 0x00, uint8_t(number >> 8), uint8_t(number), family, 0x10};
}

uint8_t commandOf(const Bytes& packet) { return packet.size() >= 4 ? packet[3] : 0; }

Bytes devicePing() {
  Bytes packet = packetHeader(kSimDeviceLinkAddress, command::kDevicePing);
  return withLengthByte(packet);
}

Bytes deviceEcho(const Bytes& uid, uint8_t port) {
  Bytes packet = packetHeader(kSimDeviceLinkAddress, command::kDeviceEcho);
  appendBytes(packet, uid);
  packet.push_back(port);
  return withLengthByte(packet);
}

Bytes componentIdRequest() {
  Bytes packet = packetHeader(kSimDeviceLinkAddress, command::kComponentIdRequest);
  return withLengthByte(packet);
}

Bytes componentIdResponse(const Bytes& blockList) {
  Bytes packet = packetHeader(kSimApplicationAddress, command::kComponentIdResponse);
  appendBytes(packet, blockList);
  return withLengthByte(packet);
}

Bytes deviceBlockList(const Bytes& uid, uint32_t applicationVersion, uint32_t capabilities) {
  const uint8_t blockCount = capabilities == 0 ? 3 : 4;
  constexpr uint8_t kBoardRevision = 1;
  // Length, type, then the body; the hardware block's body holds the block count.
  Bytes list = {11, block::kHardware, 0, 0, 0, 0, 0, 0, kBoardRevision, blockCount, 0, 0};
  appendBytes(list, {9, block::kFirmware});
  appendLong(list, applicationVersion);
  appendLong(list, 0);  // boot version
  // A block's length byte counts its type and body but not itself: 1 + 8 = 9 for the Uid.
  appendBytes(list, {static_cast<uint8_t>(1 + kUidSize), block::kIdentity});
  appendBytes(list, uid);
  if (capabilities != 0) {
    appendBytes(list, {5, block::kSoftwareCapabilities});
    appendLong(list, capabilities);
  }
  return list;
}

Bytes addressedPacket(uint8_t command, const Bytes& destination, const Bytes& source,
                      const Bytes& fields) {
  Bytes packet = packetHeader(kSimApplicationAddress, command);
  appendBytes(packet, destination);
  appendBytes(packet, source);
  appendBytes(packet, fields);
  return withLengthByte(packet);
}

Bytes nameField(const std::string& name) {
  // Starts as all zeros, so only the odd bytes need writing: "pod-2" gives 00 70 00 6F 00 64 00 2D
  // 00 32 and 20 zero bytes. Characters past the fifteenth are cut off.
  Bytes field(kNameSize, 0);
  for (size_t i = 0; i < name.size() && i < kNameSize / 2; ++i)
    field[2 * i + 1] = static_cast<uint8_t>(name[i]);
  return field;
}

Bytes systemInfo(const Bytes& destination, const Bytes& source, const std::string& name,
                 const Bytes& blockList) {
  Bytes fields = nameField(name);
  appendBytes(fields, blockList);
  return addressedPacket(command::kSystemInfo, destination, source, fields);
}

Bytes configureNameResponse(const Bytes& destination, const Bytes& source,
                            const std::string& name) {
  Bytes fields = {request::kResponse};
  appendBytes(fields, nameField(name));
  return addressedPacket(command::kConfigureName, destination, source, fields);
}

Bytes sourceOf(const Bytes& packet) {
  if (packet.size() < kPacketSourceOffset + kUidSize) return {};
  return Bytes(packet.begin() + kPacketSourceOffset,
               packet.begin() + kPacketSourceOffset + kUidSize);
}

// The component-id request is settled before the boot-loader test, as it is the one request still
// answered at version 0. Where sourceOf() is used, asksFor() has already proved at least 22 bytes,
// so the reply's destination is a full Uid.
std::optional<Bytes> identityAnswer(const Bytes& request, const DevicePersona& me) {
  const bool inBootLoader = me.applicationVersion == 0;
  const uint8_t asked = commandOf(request);
  if (asked == command::kComponentIdRequest)
    return componentIdResponse(deviceBlockList(me.uid, me.applicationVersion, me.capabilities));
  if (inBootLoader) return std::nullopt;
  if (asked == command::kDevicePing) return deviceEcho(me.uid, me.ownPort);
  if (asked == command::kSystem && asksFor(request, request::kInfo))
    return systemInfo(sourceOf(request), me.uid, me.name,
                      deviceBlockList(me.uid, me.applicationVersion, me.capabilities));
  if (asked == command::kConfigure && asksFor(request, request::kName))
    return configureNameResponse(sourceOf(request), me.uid, me.name);
  return std::nullopt;
}

}  // namespace sim
