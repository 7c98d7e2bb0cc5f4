/*
 * Carries the outcome of a list update, one flag and a fail code per failed or reported device,
 * between fields and wire bytes, and prints it. As the size follows from the entries, they are
 * settled before the length is set.
 */
#include "matrixapp/packets/update/SoftwareUpdateResultNet.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/update/UpdateCodes.h"

SoftwareUpdateResultNet::SoftwareUpdateResultNet(const Uid& destination, bool allOk,
                                                 std::vector<Entry> entries)
    : allOk_(allOk) {
  // With all OK the given entries are dropped and the packet is just its 21 fixed bytes. Otherwise
  // 255 entries make 21 + 9 * 255 = 2316.
  if (!allOk_) {
    entries_ = std::move(entries);
    if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
  }
  setType(kCommand);
  setExtendedLength(getSize());
  setUids(destination);
}

SoftwareUpdateResultNet::SoftwareUpdateResultNet(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  allOk_ = receivedByte(bytes, size, kAllOkOffset) != 0;
  const size_t count = size > kFixedSize ? (size - kFixedSize) / kEntrySize : 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kFixedSize + kEntrySize * i;
    // The direct index stays in range because count covers whole entries only: 40 bytes give 19 /
    // 9 = 2, and the last code is read at 30 + 8 = 38.
    entries_.push_back({receivedUidAt(bytes, size, at), bytes[at + kFailCodeInEntry]});
  }
}

void SoftwareUpdateResultNet::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kAllOkOffset] = allOk_ ? 1 : 0;
  uint8_t* at = out + kFixedSize;
  for (const Entry& entry : entries_) {
    entry.device.toBytes(at);
    at[kFailCodeInEntry] = static_cast<uint8_t>(entry.failCode);
    at += kEntrySize;
  }
}

void SoftwareUpdateResultNet::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SoftwareUpdateResultNet : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) {
    out << "\n";
    return;
  }
  out << "\n Info: Result [" << std::dec;
  // A received packet may have both the flag and entries; then only their number is printed.
  if (allOk_) {
    out << "ALL OK] " << entries_.size() << " Devices\n";
    return;
  }
  out << "FAIL] " << entries_.size() << " Devices->\n";
  for (size_t i = 0; i < entries_.size(); ++i)
    out << " Device[" << i + 1 << "] Uid " << entries_[i].device << " FailCode ["
        << SoftwareUpdateFailCode::name(entries_[i].failCode) << "]\n";
}
