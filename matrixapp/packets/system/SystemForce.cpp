/*
 * Carries a forced connection between bytes and fields, and acts on it on receipt. process() turns
 * the station's name into a port and then into a Uid through DynamicDB, and sends that station a
 * new SystemForce through SystemSends. When the name is not found, it can only mark the packet for
 * replication.
 */
#include "matrixapp/packets/system/SystemForce.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/packets/system/SystemNames.h"
#include "matrixapp/packets/system/SystemSends.h"

SystemForce::SystemForce(const Uid& destination, uint32_t keymse, uint32_t video, const Uid& server,
                         const WideName& user, const WideName& admin, const WideName& station,
                         bool preempt)
    : UidPacket(kApplicationAddress, kCommand),
      keymse_(keymse),
      video_(video),
      server_(server),
      user_(user),
      admin_(admin),
      station_(station),
      preempt_(preempt) {
  setLength(kSize);
  setUids(destination);
}

// Any non-zero preempt byte counts as set; byteize() writes it back as 1.
SystemForce::SystemForce(const uint8_t* bytes, size_t size)
    : keymse_(receivedByte(bytes, size, kKeymseOffset)),
      video_(receivedByte(bytes, size, kVideoOffset)),
      server_(receivedUidAt(bytes, size, kServerOffset)),
      user_(receivedName(bytes, size, kUserOffset)),
      admin_(receivedName(bytes, size, kAdminOffset)),
      station_(receivedName(bytes, size, kStationOffset)),
      preempt_(receivedByte(bytes, size, kPreemptOffset) != 0) {
  parseHeaderAndUids(bytes, size);
}

// The fields fill bytes 20 to 119 without a gap; byte 120 is skipped here and the flag goes to
// 121.
void SystemForce::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kKeymseOffset] = static_cast<uint8_t>(keymse_);
  out[kVideoOffset] = static_cast<uint8_t>(video_);
  server_.toBytes(out + kServerOffset);
  user_.toBytes(out + kUserOffset);
  admin_.toBytes(out + kAdminOffset);
  station_.toBytes(out + kStationOffset);
  out[kPreemptOffset] = preempt_ ? 1 : 0;
}

void SystemForce::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemForce     : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    out << " Info:";
    printModes(out, static_cast<int32_t>(keymse_), static_cast<int32_t>(video_));
    out << " Cip " << server_ << " User[" << user_ << "]"
        << " Admin[" << admin_ << "]"
        << " Kiv[" << station_ << "] Preempt [" << SystemNames::flag(preempt_) << "]";
  }
  out << "\n";
}

int SystemForceZor::process() {
  Diag() << "SystemForceZor::process() - for Kiv " << station() << " cip " << server()
         << " By user " << user();
  DynamicDB& db = DynamicDB::instance();
  // Port 0 means that no station of that name was found, so it must not be used for the Uid
  // lookup.
  const int stationPort = db.getKivPortByName(station());
  if (stationPort != 0) {
    const Uid stationUid = db.getDeviceUid(stationPort);
    Diag() << "SystemForceZor::process() - found Kiv " << stationUid;
    // Only the server is taken from the received packet. Its modes, user, administrator and
    // preempt flag are not handed on, and preempt is passed as true even if the packet had it
    // clear.
    SystemSends::instance().sendSystemForce(stationPort, stationUid, server(), true);
    return 1;
  }
  // Nothing is sent from here. A packet whose source is not a station is left unmarked on a switch
  // that is not the master, and the result is 1 either way.
  if (source().family() == DeviceFamily::USER_STATION || PersistDB::instance().isMaster())
    setReplicate(true);
  return 1;
}
