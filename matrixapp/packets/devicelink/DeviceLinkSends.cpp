#include "matrixapp/packets/devicelink/DeviceLinkSends.h"

#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/devicelink/ComponentIdRequest.h"
#include "matrixapp/packets/devicelink/ComponentIdResponse.h"
#include "matrixapp/packets/devicelink/DeviceEcho.h"
#include "matrixapp/packets/devicelink/DevicePing.h"

namespace {

// Each block of a list is its length L and then L bytes: the type and the
// body. The identity block carries the Uid first in its body.
constexpr size_t kIdentityUidOffset = 2;
constexpr uint8_t kMinIdentityLength = 1 + Uid::kSize;

// Writes `uid` into the Uid field of the list's identity block.
void writeIdentityUid(std::vector<uint8_t>& list, const Uid& uid) {
  for (size_t at = 0; at + 1 < list.size(); at += list[at] + 1u) {
    const uint8_t length = list[at];
    const bool fits = at + kIdentityUidOffset + Uid::kSize <= list.size();
    if (list[at + 1] == SystemInformation::IDENTITY && length >= kMinIdentityLength && fits) {
      uid.toBytes(list.data() + at + kIdentityUidOffset);
      return;
    }
  }
}

}  // namespace

void DeviceLinkSends::sendDevicePing(PortNumber port) { printAndSend(DevicePingZor(port), port); }

void DeviceLinkSends::sendDeviceEcho(PortNumber port) {
  printAndSend(DeviceEchoZor(port, UnitIdentity::instance().uid()), port);
}

void DeviceLinkSends::sendComponentIdRequest(PortNumber port) {
  printAndSend(ComponentIdRequestZor(port), port);
}

void DeviceLinkSends::replyComponentId(PortNumber port) {
  std::vector<uint8_t> list = PaxonHandlerZor::instance().ownBlock();
  if (list.empty() || list.size() > ComponentIdResponse::kMaxListLength) {
    DIAG_IF(CRITICAL_ERRORS) << " CHZor::replyComponentId() - Error block list size " << list.size()
                             << " out of bounds";
    return;
  }
  writeIdentityUid(list, UnitIdentity::instance().uid());
  printAndSend(ComponentIdResponseZor(list), port);
}
