/*
 * Carries a unit's Uid and port across a link and, on receipt, decides whether that unit may be
 * connected where it is. process() checks the family byte, then the kind of unit against the side
 * its port lies on; a unit that fits is handed to DeviceReports, and one that does not goes
 * through refuse(). On receipt port() is the local end of the link and remotePort() the sender's.
 */
#include "matrixapp/packets/devicelink/DeviceEcho.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/devicelink/DeviceReports.h"

// One port serves twice: it is written into the packet for the receiver and is also set as the
// packet's own port.
DeviceEcho::DeviceEcho(PortNumber port, const Uid& uid)
    : Packet(kDeviceLinkAddress, kCommand), remoteUid_(uid), remotePort_(port) {
  setLength(kSize);
  setPort(port);
}

// A packet that ends at or before kUidOffset yields a default Uid; without the test, size -
// kUidOffset could wrap to a huge length.
DeviceEcho::DeviceEcho(const uint8_t* bytes, size_t size)
    : remoteUid_(size > kUidOffset ? Uid(bytes + kUidOffset, size - kUidOffset) : Uid()),
      remotePort_(receivedByte(bytes, size, kPortOffset)) {
  parseHeader(bytes);
}

void DeviceEcho::byteize(uint8_t* out) const {
  writeHeader(out);
  remoteUid_.toBytes(out + kUidOffset);
  out[kPortOffset] = static_cast<uint8_t>(remotePort_);
}

void DeviceEcho::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DeviceEcho : ")) return;
  if (mask & PacketPrintMask::INFO)
    out << " Info: From RemotePort[0x" << std::hex << std::uppercase << remotePort_ << "] RemoteUid"
        << remoteUid_;
  out << "\n";
}

int DeviceEchoZor::process() {
  const Uid& uid = remoteUid();
  const PortNumber from = port();
  if (!DeviceReports::hasValidFamilyByte(uid)) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceEchoZor::process() - Invalid Device Family UID " << uid
                             << " Connected on port 0x" << std::hex << from;
    return refuse(DeviceReports::REFUSED_DEVICE);
  }
  DynamicDB& db = DynamicDB::instance();
  const auto remote = static_cast<PortNumber>(remotePort());
  DeviceReports& reports = DeviceReports::instance();
  switch (uid.family()) {
    case DeviceFamily::SWITCH:
      // Two switches are refused only when both ends are on the cip side; one such end is
      // accepted.
      if (db.isCipSidePort(from) && db.isCipSidePort(remote)) {
        DIAG_IF(CRITICAL_ERRORS) << "DeviceEchoZor::process() - Error CipSide port 0x" << std::hex
                                 << remote << " Connected to Cipside port 0x" << from;
        return refuse(DeviceReports::SERVER_SIDE_TO_SERVER_SIDE);
      }
      reports.zorReported(from, remote, uid);
      return 1;
    case DeviceFamily::USER_STATION:
      // The break leads to the wrong-side refusal below the switch; a unit on its proper side
      // returns before it.
      if (!db.isKivSidePort(from)) break;
      reports.kivReported(from, remote, uid);
      return 1;
    case DeviceFamily::SERVER_POD:
      if (!db.isCipSidePort(from)) break;
      reports.cipReported(from, remote, uid);
      return 1;
    default:
      DIAG_IF(CRITICAL_ERRORS) << "DeviceEchoZor::process() Unknown Device with UID " << uid
                               << " Connected on port 0x" << std::hex << from;
      return refuse(DeviceReports::REFUSED_DEVICE);
  }
  DIAG_IF(CRITICAL_ERRORS) << "DeviceEchoZor::process() - Device with UID " << uid
                           << " on the wrong side, Connected on port 0x" << std::hex << from;
  return refuse(DeviceReports::REFUSED_DEVICE);
}

// Returns 0 so that process() can start the wink and report failure in one statement.
int DeviceEchoZor::refuse(int winkPattern) {
  DeviceReports::instance().startWink(port(), winkPattern, true);
  return 0;
}
