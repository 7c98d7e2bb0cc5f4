/*
 * Keeps two tables for the routes: one from server port to the record of who holds and who waits
 * for its pod, one from station to the user port it last asked through. Lookups that find nothing
 * answer null, 0 or an invalid Uid and add no entry; podInfoOf() and recordPodUser() create the
 * record they need. Emptying a record leaves it in the table, and only removePodInfo() erases it.
 * Callers hold the route handler's mutex throughout, also while they use a returned pointer or
 * reference.
 */
#include "matrixapp/switching/PodRecords.h"

#include "matrixapp/base/Debug.h"

PodInfo* PodRecords::findPodInfo(PortNumber cipPort) {
  auto found = records_.find(cipPort);
  return found == records_.end() ? nullptr : &found->second;
}

const PodInfo* PodRecords::findPodInfo(PortNumber cipPort) const {
  auto found = records_.find(cipPort);
  return found == records_.end() ? nullptr : &found->second;
}

// operator[] inserts an empty record for an unknown port. Being a map element, the returned
// reference survives later insertions and ends only when this record is erased.
PodInfo& PodRecords::podInfoOf(PortNumber cipPort) { return records_[cipPort]; }

void PodRecords::setPodInfo(PortNumber cipPort, const PodInfo& info) {
  removePodInfo(cipPort);
  records_[cipPort] = info;
}

// The table is dumped before the erase so that the diagnostic still shows the record about to go.
// Erasing a port without a record changes nothing.
void PodRecords::removePodInfo(PortNumber cipPort) {
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::removePodInfo - before ";
    dumpPodInfo();
  }
  records_.erase(cipPort);
}

PortNumber PodRecords::getPodPort(PortNumber cipPort) const {
  const PodInfo* info = findPodInfo(cipPort);
  return info ? info->podPort : 0;
}

Uid PodRecords::getPodUser(PortNumber cipPort, const Uid& cip) const {
  const PodInfo* info = findPodInfo(cipPort);
  // The stored cip must match as well as the port, so a record left from another pod on the same
  // port yields no holder.
  return info && info->cip == cip ? info->pod : Uid();
}

void PodRecords::recordPodUser(PortNumber cipPort, PortNumber podPort, const Uid& holder,
                               const Uid& cip) {
  PodInfo& info = podInfoOf(cipPort);
  info.podPort = podPort;
  info.pod = holder;
  info.cip = cip;
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::recordPodUser Info now ";
    dumpPodInfo();
  }
}

void PodRecords::clearSavedPodData(PortNumber cipPort) {
  if (PodInfo* info = findPodInfo(cipPort)) {
    info->clear();
  } else {
    DIAG_IF(ROUTES) << "RouteHandler::clearSavedPodData() not found for CipSidePort " << std::hex
                    << cipPort;
  }
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::clearSavedPodData Info now ";
    dumpPodInfo();
  }
}

void PodRecords::clearPodUser(PortNumber cipPort, const Uid& kiv) {
  PodInfo* info = findPodInfo(cipPort);
  if (!info) return;
  // The two roles are tested separately: a station that only waits leaves the holder in place, and
  // a holder that goes leaves another waiting station in place.
  if (info->pod == kiv) info->clearPod();
  if (info->kiv == kiv) info->clearRequester();
}

void PodRecords::dumpPodInfo() const {
  for (const auto& [port, info] : records_) {
    Diag() << "Port 0x" << std::hex << port << " Cip " << info.cip << " Kiv " << info.kiv << " Pod "
           << info.pod << " InPort 0x" << std::hex << info.inPort << " PodPort 0x" << info.podPort;
  }
}

void PodRecords::setPortRequestingPod(PortNumber kivPort, const Uid& kiv) {
  portsRequestingPod_[kiv] = kivPort;
}

PortNumber PodRecords::getPortRequestingPod(const Uid& kiv) const {
  auto entry = portsRequestingPod_.find(kiv);
  return entry == portsRequestingPod_.end() ? 0 : entry->second;
}

void PodRecords::dropRequestsThrough(PortNumber kivPort) {
  for (auto entry = portsRequestingPod_.begin(); entry != portsRequestingPod_.end();) {
    // The table is keyed by station, so all entries are looked at and several may go. erase()
    // returns the next valid entry; advancing an erased iterator would be undefined.
    entry = entry->second == kivPort ? portsRequestingPod_.erase(entry) : std::next(entry);
  }
}
