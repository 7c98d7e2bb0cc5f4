/*
 * Carries a request about a list of devices between its wire form and a vector of Uids, and passes
 * a received one to the update coordinator. The packet's size depends on the list, so the list has
 * to be final before the length is set. process() works on the already parsed packet and leaves
 * the update itself to the coordinator.
 */
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/update/UpdateActions.h"
#include "matrixapp/packets/update/UpdateCodes.h"

SoftwareUpdateMultipleNet::SoftwareUpdateMultipleNet(const Uid& destination, int32_t purpose,
                                                     bool parallel, std::vector<Uid> devices)
    : purpose_(purpose), parallel_(parallel), devices_(std::move(devices)) {
  // Cut before setExtendedLength() because getSize() counts the devices. The full 255 give 22 + 8
  // * 255 = 2062 bytes, too many for a one-byte length.
  if (devices_.size() > kMaxDevices) devices_.resize(kMaxDevices);
  setType(kCommand);
  setExtendedLength(getSize());
  setUids(destination);
}

SoftwareUpdateMultipleNet::SoftwareUpdateMultipleNet(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  purpose_ = receivedByte(bytes, size, kPurposeOffset);
  parallel_ = receivedByte(bytes, size, kTypeOffset) != 0;
  // The comparison keeps the unsigned subtraction from wrapping on a short packet. For 40 bytes,
  // 18 / 8 gives 2 devices and the last 2 bytes are ignored.
  const size_t count = size > kFixedSize ? (size - kFixedSize) / kUidSize : 0;
  for (size_t i = 0; i < count; ++i)
    devices_.push_back(receivedUidAt(bytes, size, kFixedSize + kUidSize * i));
}

// Leaves devices_ as it is, so byteize() still writes repeated Uids.
std::vector<Uid> SoftwareUpdateMultipleNet::distinctDevices() const {
  std::vector<Uid> distinct;
  for (const Uid& device : devices_) {
    if (std::find(distinct.begin(), distinct.end(), device) == distinct.end())
      distinct.push_back(device);
  }
  return distinct;
}

void SoftwareUpdateMultipleNet::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
  out[kTypeOffset] = parallel_ ? 1 : 0;
  uint8_t* at = out + kFixedSize;
  for (const Uid& device : devices_) {
    device.toBytes(at);
    at += kUidSize;
  }
}

void SoftwareUpdateMultipleNet::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SoftwareUpdateMultipleNet : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) {
    out << "\n";
    return;
  }
  out << "\n Info: Purpose[" << SoftwareUpdatePurpose::multipleNetName(purpose_)
      << "] Update Type [" << (parallel_ ? "PARALLEL" : "SEQUENCE") << "] " << std::dec
      << devices_.size() << " Devices->\n";
  for (size_t i = 0; i < devices_.size(); ++i)
    out << " Device[" << i + 1 << "] Uid " << devices_[i] << "\n";
}

int SoftwareUpdateMultipleNetZor::process() {
  // Asked first, so a refused request never reaches the coordinator. A refusal and a failed
  // handover both return 0.
  if (!mayAskUpdates(*this, "SoftwareUpdateMultipleNetZor::process")) return 0;
  return handOverToUpdates(*this, "SoftwareUpdateMultipleNetZor") ? 1 : 0;
}
