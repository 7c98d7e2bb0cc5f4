/*
 * Turns nine status bytes into a response packet and prints them by name. Both constructors hand
 * DeviceLinkPacket a body of nine bytes, which is what lets printInfo read entries 0 to 8 without
 * checking a length.
 */
#include "matrixapp/packets/peripheral/Ps2StatusResponse.h"

#include "matrixapp/packets/peripheral/PeripheralNames.h"

namespace {

std::vector<uint8_t> nineStatusBytes(const std::vector<uint8_t>& status) {
  std::vector<uint8_t> body(
      status.begin(), status.begin() + std::min(status.size(), Ps2StatusResponse::kStatusBytes));
  // Pads a short list: four given bytes are followed by five zeros. The min above keeps the copy
  // from running past the end of status.
  body.resize(Ps2StatusResponse::kStatusBytes, 0);
  return body;
}

}  // namespace

Ps2StatusResponse::Ps2StatusResponse(const std::vector<uint8_t>& status)
    : DeviceLinkPacket(kCommand, nineStatusBytes(status)) {}

Ps2StatusResponse::Ps2StatusResponse(const uint8_t* bytes, size_t size)
    : DeviceLinkPacket(bytes, size, kStatusBytes) {}

void Ps2StatusResponse::printInfo(std::ostream& out) const {
  out << std::uppercase << std::hex;
  out << " Info:  Kbd <<Type[" << PeripheralNames::keyboardType(bodyByte(0)) << "]Mode["
      << PeripheralNames::keyboardMode(bodyByte(1)) << "]LedsOn["
      << PeripheralNames::ledsOn(bodyByte(2)) << "]Rate[0x" << unsigned{bodyByte(3)} << "]Country["
      << PeripheralNames::country(bodyByte(4)) << "]>> Mse <<Type["
      << PeripheralNames::mouseType(bodyByte(5)) << "]StatusOn["
      << PeripheralNames::mouseStatus(bodyByte(6)) << "]Resolution["
      << PeripheralNames::resolution(bodyByte(7)) << "]Rate["
      << PeripheralNames::sampleRate(bodyByte(8)) << "]>>";
}
