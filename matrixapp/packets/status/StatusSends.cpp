/*
 * Sends status requests, and link reports to the permitted askers.
 */
#include "matrixapp/packets/status/StatusSends.h"

#include "matrixapp/base/Uid.h"
#include "matrixapp/packets/status/StatusRequest.h"
#include "matrixapp/packets/status/ZorReportNet.h"

void StatusSends::sendStatusRequest(PortNumber port, const Uid& destination) {
  printAndSend(StatusRequestZor(destination), port);
}

void StatusSends::sendZorReportNet(PortNumber port, const Uid& destination,
                                   std::vector<std::unique_ptr<Link>> links) {
  const DeviceFamily family = destination.family();
  const bool asker = family == DeviceFamily::MANAGEMENT || family == DeviceFamily::SNMP_AGENT;
  // Exactly 80 links still pass; with 81 the whole report is dropped, not shortened. The method
  // returns nothing, so the caller cannot tell a dropped report from a sent one.
  if (!asker || links.size() > ZorReportNet::kMaxLinks) return;
  printAndSend(ZorReportNetZor(destination, std::move(links)), port);
}
