/*
 * Owns a list of links and turns it into one report, whose size, bytes and print all follow from
 * that list.
 */
#include "matrixapp/packets/status/ZorReportNet.h"

#include "matrixapp/base/Debug.h"

ZorReportNet::ZorReportNet(const Uid& destination, std::vector<std::unique_ptr<Link>> links)
    : links_(std::move(links)) {
  setType(kCommand);
  // Needs links_ already filled, since getSize() counts it: two links give 20 + 24 = 44.
  setExtendedLength(getSize());
  setUids(destination);
}

size_t ZorReportNet::getSize() const { return kUidHeaderSize + Link::kWireSize * links_.size(); }

void ZorReportNet::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  uint8_t* record = out + kUidHeaderSize;
  for (const auto& link : links_) {
    // Each entry is dereferenced unchecked, so the list must hold no null pointers.
    link->toBytes(record);
    record += Link::kWireSize;
  }
}

void ZorReportNet::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " ZorReportNet : ")) return;
  printUids(out, mask);
  // Returning here leaves the line without an end.
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: " << std::dec << links_.size() << " Links-> \n";
  for (const auto& link : links_) link->print(out);
}
