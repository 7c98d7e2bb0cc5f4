/*
 * Holds the wire form of the single-device event and, on the receiving side, turns a CIP ON or CIP
 * OFF into a call on device discovery. A packet is made either from field values or from received
 * bytes, and byteize, print and process then work from the same fields. The size kept in the base
 * class ties parsing to writing: it decides whether the two port bytes belong to the packet.
 */
#include "matrixapp/packets/event/EventDevice.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/event/EventNames.h"
#include "matrixapp/packets/event/RemoteCipEvents.h"

EventDevice::EventDevice(const Uid& destination, uint32_t type, const Uid& device,
                         const WideName& name, PortNumber localPort, PortNumber remotePort)
    : EventPacket(kCommand, kSize, destination, type),
      device_(device),
      name_(name),
      localPort_(localPort),
      remotePort_(remotePort) {}

EventDevice::EventDevice(const uint8_t* bytes, size_t size)
    : EventPacket(bytes, size, kSize),
      device_(receivedUidAt(bytes, size, kDeviceOffset)),
      name_(receivedName(bytes, size, kNameOffset)) {
  // The header's length byte decides, not the number of bytes received: 61 - 3 = 58 means the long
  // form. Any other value leaves both ports at 0 and shrinks the packet to 59 bytes.
  if (cmdSize() == kLongFormLength) {
    localPort_ = receivedByte(bytes, size, kLocalPortOffset);
    remotePort_ = receivedByte(bytes, size, kRemotePortOffset);
  } else {
    setSize(kShortSize);
  }
}

void EventDevice::byteize(uint8_t* out) const {
  writeEventStart(out);
  device_.toBytes(out + kDeviceOffset);
  name_.toBytes(out + kNameOffset);
  // The short form ends after the name at byte 58, so the port writes would land beyond getSize()
  // bytes.
  if (getSize() < kSize) return;
  out[kLocalPortOffset] = static_cast<uint8_t>(localPort_);
  out[kRemotePortOffset] = static_cast<uint8_t>(remotePort_);
}

void EventDevice::print(std::ostream& out, uint32_t mask) const {
  if (!printEventStart(out, mask, " EventDevice    : ")) return;
  if (mask & PacketPrintMask::INFO)
    out << " Info: Type[" << EventNames::deviceType(eventType(), true) << "]\n Device" << device_
        << " Name[" << name_ << "] Local 0x[" << std::hex << std::uppercase << localPort_
        << "] Remote 0x[" << remotePort_ << std::dec << "]";
  out << "\n";
}

int EventDeviceZor::process() {
  if (port() == kEventPort) return 1;
  if (eventType() != CIP_ON && eventType() != CIP_OFF) return 1;
  if (!RemoteCipEvents::isFromSwitchLink(port(), "EventDeviceZor")) return 1;
  RemoteCipEvents* discovery = RemoteCipEvents::handler("EventDeviceZor");
  if (!discovery) return 1;
  if (eventType() == CIP_ON) {
    discovery->remoteCipConnected(port(), device(), name(), remotePort());
  } else {
    discovery->remoteCipDisconnected(port(), device(), name());
  }
  return 1;
}
