/*
 * Handles a packet whose shared start is written, read and printed by the base class, so only the
 * layout byte at offset 21 is dealt with here.
 */
#include "matrixapp/packets/configure/ConfigureSun.h"

#include "matrixapp/packets/configure/ConfigureNames.h"

ConfigureSun::ConfigureSun(const Uid& destination, uint32_t action, uint32_t layout)
    : ConfigurePacket(kCommand, kSize, destination, action), layout_(layout) {}

ConfigureSun::ConfigureSun(const uint8_t* bytes, size_t size)
    : ConfigurePacket(bytes, size), layout_(receivedByte(bytes, size, kLayoutOffset)) {}

void ConfigureSun::byteize(uint8_t* out) const {
  writeConfigureStart(out);
  // Only the low byte travels: a layout of 0x121 would go out as 0x21.
  out[kLayoutOffset] = static_cast<uint8_t>(layout_);
}

void ConfigureSun::print(std::ostream& out, uint32_t mask) const {
  if (printConfigureStart(out, mask, " ConfigureSun       : "))
    out << "] SunCountryLayout[" << ConfigureNames::sunLayout(layout_) << "]";
}
