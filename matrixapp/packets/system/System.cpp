/*
 * Builds, reads and prints the request about a unit, and answers it on receipt. A received packet
 * goes from the byte constructor to process(), which has SystemSends either describe the switch
 * itself or pass on what DynamicDB stores for a connected pod.
 */
#include "matrixapp/packets/system/System.h"

#include <memory>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/system/SystemNames.h"
#include "matrixapp/packets/system/SystemSends.h"

System::System(const Uid& destination, uint32_t action, uint32_t purpose)
    : UidPacket(kApplicationAddress, kCommand), action_(action), purpose_(purpose) {
  setLength(kSize);
  setUids(destination);
}

System::System(const uint8_t* bytes, size_t size)
    : action_(receivedByte(bytes, size, kActionOffset)),
      purpose_(receivedByte(bytes, size, kPurposeOffset)) {
  parseHeaderAndUids(bytes, size);
}

// Only the low byte of each field goes out, so an action of 300 is sent as 44. `out` needs room
// for 22 bytes.
void System::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kActionOffset] = static_cast<uint8_t>(action_);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
}

void System::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " System          : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: Action[" << SystemNames::action(action_) << "] Purpose["
        << SystemNames::purpose(purpose_) << "]";
  out << "\n";
}

int SystemZor::process() {
  if (purpose() != INFO) return 1;
  SystemSends& sender = SystemSends::instance();
  const Uid& asked = destination();
  if (asked == UnitIdentity::instance().uid() ||
      asked.family() == DeviceFamily::BROADCAST_THIS_SWITCH) {
    sender.sendSystemInfo(port(), source());
    return 1;
  }
  DynamicDB& db = DynamicDB::instance();
  if (!db.isCipConnected(asked)) return 1;
  // The port found here is the key for both the stored information and the device name, so both
  // describe the same pod.
  const int podPort = db.getPortByUid(asked);
  std::unique_ptr<SystemInformation> info = db.getSystemInformation(podPort);
  // With a null or empty record nothing is sent, and the result is still 1.
  if (info && info->listLength() > 0)
    sender.sendDeviceSystemInfo(port(), source(), asked, db.getDeviceName(podPort), *info);
  return 1;
}
