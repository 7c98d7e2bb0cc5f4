/*
 * Builds, parses and prints the request by handing the header and Uid work to UidPacket; the
 * receive action just writes a diagnostic line.
 */
#include "matrixapp/packets/devicelink/PeripheralStatusRequest.h"

#include "matrixapp/base/Debug.h"

PeripheralStatusRequest::PeripheralStatusRequest(const Uid& destination)
    : UidPacket(kDeviceLinkAddress, kCommand) {
  // Takes the full packet size; the header's length byte then shows 17 (0x11), which is 20 less 3.
  setLength(kSize);
  setUids(destination);
}

PeripheralStatusRequest::PeripheralStatusRequest(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
}

void PeripheralStatusRequest::byteize(uint8_t* out) const { writeHeaderAndUids(out); }

void PeripheralStatusRequest::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " PeripheralStatusRequest : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: None";
}

int PeripheralStatusRequestZor::process() {
  writeDiagLine(" processing the PeripheralStatusRequestZor packet (only done in the cip)");
  return 1;
}
