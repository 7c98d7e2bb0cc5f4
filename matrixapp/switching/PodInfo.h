// Who holds one server pod's keyboard and mouse, and who waits for them
// during a handover. An invalid Uid marks an empty field.
#pragma once

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"

struct PodInfo {
  Uid cip;                 // the server pod
  Uid kiv;                 // the station waiting for the pod during a handover
  Uid pod;                 // the station that holds the pod
  PortNumber inPort = 0;   // user port of the waiting station
  PortNumber podPort = 0;  // user port whose input holds the pod; 0 when none
  // The pod was asked with CipStatus whether a user is active on it, and
  // its CipReply has not been acted on yet.
  bool cipStatusPending = false;

  void clearPod() {
    pod.invalidate();
    podPort = 0;
  }
  // The handover of the waiting station is forgotten with it.
  void clearRequester() {
    kiv.invalidate();
    cip.invalidate();
    inPort = 0;
    cipStatusPending = false;
  }
  void clear() {
    clearPod();
    clearRequester();
  }
};
