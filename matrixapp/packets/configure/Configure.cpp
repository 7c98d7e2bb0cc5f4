/*
 * Builds, reads and prints the configure request, and answers those this switch can serve. A reply
 * goes through the configure send group to the asker's Uid, on the port the request came in by.
 */
#include "matrixapp/packets/configure/Configure.h"

#include "matrixapp/packets/configure/ConfigureNames.h"
#include "matrixapp/packets/configure/ConfigureSends.h"

Configure::Configure(const Uid& destination, uint32_t action, uint32_t purpose)
    : ConfigurePacket(kCommand, kSize, destination, action), purpose_(purpose) {}

Configure::Configure(const uint8_t* bytes, size_t size)
    : ConfigurePacket(bytes, size), purpose_(receivedByte(bytes, size, kPurposeOffset)) {}

void Configure::byteize(uint8_t* out) const {
  writeConfigureStart(out);
  // One byte goes on the wire, so a purpose above 255 loses its high bits.
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
}

void Configure::print(std::ostream& out, uint32_t mask) const {
  if (printConfigureStart(out, mask, " Configure       : "))
    out << "] Purpose[" << ConfigureNames::purpose(purpose_) << "]";
  // The line end hangs on the mask alone, so a print without the purpose part still closes its
  // line.
  if (mask != 0) out << "\n";
}

int ConfigureZor::process() {
  // Ignoring SET and RESPONSE keeps an answer from being answered in turn.
  if (action() != GET) return 0;
  switch (purpose()) {
    case NAME:
      ConfigureSends::instance().replyConfigureName(port(), source());
      return 1;
    case UID:
      ConfigureSends::instance().replyConfigureUid(port(), source());
      return 1;
    default:
      return 0;
  }
}
