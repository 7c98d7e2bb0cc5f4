/*
 * Carries a dismiss request for a server between bytes and fields, and confirms it on receipt.
 * process() uses only the port and source of the packet, so the reply goes back to the asker
 * whatever server or administrator it names.
 */
#include "matrixapp/packets/system/SystemDismissServer.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/system/SystemSends.h"

SystemDismissServer::SystemDismissServer(const Uid& destination, const Uid& server,
                                         const WideName& admin)
    : UidPacket(kApplicationAddress, kCommand), server_(server), admin_(admin) {
  setLength(kSize);
  setUids(destination);
}

SystemDismissServer::SystemDismissServer(const uint8_t* bytes, size_t size)
    : server_(receivedUidAt(bytes, size, kServerOffset)),
      admin_(receivedName(bytes, size, kAdminOffset)) {
  parseHeaderAndUids(bytes, size);
}

// The name starts at byte 28, right after the 8-byte Uid at 20, and ends the packet at 58, so
// `out` needs that much room.
void SystemDismissServer::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  server_.toBytes(out + kServerOffset);
  admin_.toBytes(out + kAdminOffset);
}

void SystemDismissServer::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemDismissServer: ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: Server[" << server_ << "] Admin[" << admin_ << "]";
}

int SystemDismissServerZor::process() {
  SystemSends::instance().replyDismissServer(port(), source(), true);
  return 1;
}
