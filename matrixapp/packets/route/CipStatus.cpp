/*
 * Builds the query and the set form over the same three coded bytes, told apart by the number of
 * constructor arguments, and prints either one.
 */
#include "matrixapp/packets/route/CipStatus.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/packets/route/RoutePortChecks.h"

CipStatus::CipStatus(int32_t action)
    : PodStatePacket(kCommand, action, PodInputState::NO_CHANGE, PodInputState::NO_CHANGE, 0xFF) {}

CipStatus::CipStatus(int32_t lock, int32_t mode, uint8_t count)
    : PodStatePacket(kCommand, SET, lock, mode, count) {}

void CipStatus::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " CipStatus       : ")) return;
  if (mask & PacketPrintMask::INFO)
    out << " Info: Action[" << packetActionName(action()) << "] Lock["
        << PodInputState::name(lock()) << "] Mode[" << PodInputState::name(mode()) << "] Count["
        << unsigned{count()} << "]";
  out << "\n";
}

int CipStatusZor::process() {
  // Called for its diagnostic alone: the result is not needed, as the packet ends here either way.
  fromServerPort(*this, "CipStatusZor");
  return 1;
}
