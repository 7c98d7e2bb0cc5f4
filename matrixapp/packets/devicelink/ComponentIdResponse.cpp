/*
 * Builds, parses and serialises a unit's block list, then acts on the identity in it. Both
 * constructors feed the list through setInfo() into info_, from which byteize() takes the raw
 * bytes and process() the Uid and application version. What process() finds is passed on to
 * DeviceReports.
 */
#include "matrixapp/packets/devicelink/ComponentIdResponse.h"

#include <algorithm>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/devicelink/DeviceReports.h"

ComponentIdResponse::ComponentIdResponse(const std::vector<uint8_t>& list)
    : Packet(kApplicationAddress, kCommand) {
  // A longer list would wrap the length byte and overrun the packet.
  const bool fits = list.size() <= kMaxListLength;
  // A list of 10 bytes gives a packet of 14, whose length byte is 11; a refused list leaves 4, the
  // header alone.
  setLength((fits ? list.size() : 0) + kHeaderSize);
  if (fits) setInfo(list.data(), list.size());
}

ComponentIdResponse::ComponentIdResponse(const uint8_t* bytes, size_t size) {
  parseHeader(bytes);
  // The length byte counts the command too, hence the 1 taken off; at 0 the subtraction would wrap
  // to a huge count. With a length byte of 21 and 20 bytes received, 20 are claimed but 16 follow
  // the header, so 16 are parsed.
  const size_t claimed = cmdSize() > 0 ? cmdSize() - 1u : 0u;
  setInfo(bytes + kHeaderSize, std::min(claimed, size - kHeaderSize));
}

void ComponentIdResponse::setInfo(const uint8_t* list, size_t length) {
  if (info_.read(list, static_cast<int32_t>(length)) < 0)
    writeDiagLine("ComponentIdResponse::setInfo: unexpected end of stream");
}

size_t ComponentIdResponse::getSize() const { return cmdSize() + 3u; }

void ComponentIdResponse::byteize(uint8_t* out) const {
  writeHeader(out);
  const std::vector<uint8_t>& list = info_.rawList();
  // getSize() comes from the length byte, not from the list, so the copy is made only if the list
  // fits behind the header.
  if (list.empty() || getSize() - kHeaderSize < list.size()) {
    writeDiagLine("ComponentIdResponse::byteize: insufficient buffer size");
    return;
  }
  std::memcpy(out + kHeaderSize, list.data(), list.size());
}

int ComponentIdResponseZor::process() {
  const Uid& uid = systemInformation().identity();
  const PortNumber from = port();
  DeviceReports& reports = DeviceReports::instance();
  if (!DeviceReports::hasValidFamilyByte(uid)) {
    DIAG_IF(CRITICAL_ERRORS) << "ComponentIdResponseZor::process() - Invalid Device Family UID "
                             << uid << " Connected on port 0x" << std::hex << from;
    reports.startWink(from, DeviceReports::REFUSED_DEVICE, true);
    return 0;
  }
  if (systemInformation().applicationVersion() == 0 && uid.family() == DeviceFamily::SERVER_POD) {
    DIAG_IF(CRITICAL_ERRORS) << " ComponentIdResponseZor::process() Cip " << uid
                             << " is in bootloader mode ";
    if (!DynamicDB::instance().isCipConnected(uid)) {
      // The pod is reported before its name and information, which DatabaseDeviceReports stores by
      // port alone.
      reports.cipReported(from, kBootLoaderRemotePort, uid);
      reports.systemInfoReported(from, WideName("In Bootloader"), systemInformation());
    }
    return 1;
  }
  DIAG_IF(CRITICAL_ERRORS) << " ComponentIdResponseZor::process() Device" << uid
                           << " is not in bootloader mode or Not a Cip so retry a Ping";
  reports.retryDevicePing(from);
  return 1;
}
