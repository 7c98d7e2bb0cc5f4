/*
 * Builds event packets by joining their fields in wire order behind the header from
 * addressedPacket(), and recognises device events by fixed offsets. The order inside each field
 * list is the packet layout, so changing it moves the bytes that readers look up.
 */
#include "sim/SimEventPackets.h"

namespace sim {

namespace {

Bytes joinedEventFields(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

Bytes eventDevice(const Bytes& destination, const Bytes& source, uint8_t type, const Bytes& device,
                  const std::string& name, uint8_t localPort, uint8_t remotePort) {
  return addressedPacket(
      command::kEventDevice, destination, source,
      joinedEventFields({{type}, device, nameField(name), {localPort, remotePort}}));
}

Bytes eventDeviceMultiple(const Bytes& destination, const Bytes& source, uint8_t type, bool last,
                          const std::vector<PodEntry>& pods) {
  Bytes fields = {type, uint8_t(last ? 1 : 0), uint8_t(pods.size())};
  for (const PodEntry& pod : pods)
    fields = joinedEventFields({fields, nameField(pod.second), pod.first});
  Bytes packet = addressedPacket(command::kEventDeviceMultiple, destination, source, fields);
  // Five entries of a 30-byte name and an 8-byte Uid fill the 190 bytes after the first 23; fewer
  // are padded with zeros.
  packet.resize(event::kMultipleSize, 0);
  // The count byte leaves out the first three bytes, so it becomes 210; it was set before the
  // padding and must be written again.
  packet[2] = uint8_t(event::kMultipleSize - 3);
  return packet;
}

Bytes eventName(const Bytes& destination, const Bytes& source, uint8_t type, const Bytes& device,
                const std::string& oldName, const std::string& newName, const Bytes& station,
                const std::string& changedBy) {
  return addressedPacket(
      event::kName, destination, source,
      joinedEventFields(
          {{type}, device, nameField(oldName), nameField(newName), station, nameField(changedBy)}));
}

bool isDeviceEvent(const Bytes& packet, uint8_t type, const Bytes& device) {
  return commandOf(packet) == command::kEventDevice && packet.size() > 28 &&
         packet[event::kTypeOffset] == type &&
         Bytes(packet.begin() + 21, packet.begin() + 29) == device;
}

}  // namespace sim
