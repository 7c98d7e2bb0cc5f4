/*
 * Carries a one-byte time value behind the common configure start, unchanged in both directions.
 * The value is not interpreted here.
 */
#include "matrixapp/packets/configure/ConfigureActiveTime.h"

ConfigureActiveTime::ConfigureActiveTime(const Uid& destination, uint32_t action, uint8_t time)
    : ConfigurePacket(kCommand, kSize, destination, action), time_(time) {}

ConfigureActiveTime::ConfigureActiveTime(const uint8_t* bytes, size_t size)
    : ConfigurePacket(bytes, size), time_(receivedByte(bytes, size, kTimeOffset)) {}

void ConfigureActiveTime::byteize(uint8_t* out) const {
  writeConfigureStart(out);
  out[kTimeOffset] = time_;
}

void ConfigureActiveTime::print(std::ostream& out, uint32_t mask) const {
  // Widened to unsigned because a stream would show a uint8_t as a character, 65 as A.
  if (printConfigureStart(out, mask, " ConfigureActiveTime       : "))
    out << "] Time[" << unsigned{time_} << "]";
}
