/*
 * Carries the progress of an update between fields and wire bytes, prints it, and passes a
 * received GET to the update coordinator. The answer to a GET does not come from this code, which
 * only reports whether the handover succeeded.
 */
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/UpdateActions.h"
#include "matrixapp/packets/update/UpdateCodes.h"

SoftwareUpdateStatus::SoftwareUpdateStatus(const Uid& destination, int32_t action,
                                           uint8_t percentage, int32_t devicePort)
    : UidPacket(kApplicationAddress, kCommand),
      action_(action),
      percentage_(percentage),
      devicePort_(devicePort) {
  setLength(kSize);
  setUids(destination);
}

SoftwareUpdateStatus::SoftwareUpdateStatus(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  action_ = receivedByte(bytes, size, kActionOffset);
  percentage_ = receivedByte(bytes, size, kPercentageOffset);
  devicePort_ = receivedByte(bytes, size, kPortOffset);
}

void SoftwareUpdateStatus::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kActionOffset] = static_cast<uint8_t>(action_);
  out[kPercentageOffset] = percentage_;
  // Only the low byte travels: port 0x1234 goes out as 0x34, and that is all a receiver can read
  // back.
  out[kPortOffset] = static_cast<uint8_t>(devicePort_);
}

void SoftwareUpdateStatus::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SoftwareUpdateStatus : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    out << " Info: Action[" << SoftwareUpdateStatusAction::name(action_);
    // Port 0 stands for the whole update. The hex base is undone after the port so that the
    // percentage prints in decimal.
    if (devicePort_ != 0)
      out << " Update on Port 0x" << std::hex << std::uppercase << devicePort_ << std::dec << " %[";
    else
      out << " Total %[";
    // Widened because a stream prints a uint8_t as a character: 65 would appear as A.
    out << unsigned{percentage_} << "]";
  }
  out << "\n";
}

int SoftwareUpdateStatusZor::process() {
  // Tested before the change rule, so an ignored action is not put to it.
  if (action() != GET) return 0;
  if (!mayAskUpdates(*this, "SoftwareUpdateStatusZor::process")) return 0;
  return handOverToUpdates(*this, "SoftwareUpdateStatusZor") ? 1 : 0;
}
