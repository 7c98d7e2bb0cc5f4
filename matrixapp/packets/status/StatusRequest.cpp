/*
 * Builds, parses and prints the status request, and answers a received one with the current link
 * list.
 */
#include "matrixapp/packets/status/StatusRequest.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/status/StatusSends.h"

StatusRequest::StatusRequest(const Uid& destination) : UidPacket(kApplicationAddress, kCommand) {
  setLength(kSize);
  setUids(destination);
}

StatusRequest::StatusRequest(const uint8_t* bytes, size_t size) { parseHeaderAndUids(bytes, size); }

void StatusRequest::byteize(uint8_t* out) const { writeHeaderAndUids(out); }

void StatusRequest::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " StatusRequest   : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: None";
  out << "\n";
}

int StatusRequestZor::process() {
  // The answer goes back to the port and source Uid of the request. Every asker gets this far;
  // sendZorReportNet decides who is answered, and the list is fetched even when nothing will be
  // sent.
  StatusSends::instance().sendZorReportNet(port(), source(), DynamicDB::instance().getLinkList());
  return 1;
}
