// The route handler's pod records: for each server port the PodInfo of its
// pod (who holds the keyboard and mouse, who waits for them), and the
// requesting-pod table, the user port through which each station last
// asked for a pod, so that a pod's reply finds its way back.
//
// Not thread-safe: the route handler's mutex guards it. Diagnostic lines
// (switch 6) carry the route handler's operation names.
#pragma once

#include <map>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/switching/PodInfo.h"

class PodRecords {
 public:
  // The record of `cipPort`; null when it has none.
  PodInfo* findPodInfo(PortNumber cipPort);
  const PodInfo* findPodInfo(PortNumber cipPort) const;
  // The record of `cipPort`, made empty when it had none.
  PodInfo& podInfoOf(PortNumber cipPort);
  // Replaces the record of `cipPort`.
  void setPodInfo(PortNumber cipPort, const PodInfo& info);
  void removePodInfo(PortNumber cipPort);

  // podPort of the record; 0 when there is none.
  PortNumber getPodPort(PortNumber cipPort) const;
  // The holder, when the record is for `cip`; an invalid Uid otherwise.
  Uid getPodUser(PortNumber cipPort, const Uid& cip) const;
  // `holder` on `podPort` holds the pod of `cip`; a waiting station of the
  // record is kept.
  void recordPodUser(PortNumber cipPort, PortNumber podPort, const Uid& holder, const Uid& cip);
  // Empties the record (it stays).
  void clearSavedPodData(PortNumber cipPort);
  // Forgets `kiv` as holder and as waiting station of the record.
  void clearPodUser(PortNumber cipPort, const Uid& kiv);
  // One diagnostic line per record, in port order.
  void dumpPodInfo() const;

  // Inserts or overwrites the station's entry.
  void setPortRequestingPod(PortNumber kivPort, const Uid& kiv);
  // The recorded user port; 0 when none.
  PortNumber getPortRequestingPod(const Uid& kiv) const;
  // Drops every station that asked through `kivPort`.
  void dropRequestsThrough(PortNumber kivPort);

 private:
  std::map<PortNumber, PodInfo> records_;
  std::map<Uid, PortNumber> portsRequestingPod_;
};
