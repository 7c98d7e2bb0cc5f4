// Sets a mouse's sample rate in reports per second (byte 4).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"
#include "matrixapp/packets/peripheral/PeripheralNames.h"

class MouseSampleControl : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x29;

  explicit MouseSampleControl(uint8_t rate) : DeviceLinkPacket(kCommand, {rate}) {}
  // The 1 matches the single body byte of the sending constructor.
  MouseSampleControl(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 1) {}

 protected:
  const char* prefix() const override { return " MouseSampleControl : "; }
  void printInfo(std::ostream& out) const override {
    // A rate missing from the table in PeripheralNames, such as 30, prints as empty brackets
    // though the packet still carries it.
    out << " Info: Rate[" << PeripheralNames::sampleRate(bodyByte(0)) << "]";
  }
};
