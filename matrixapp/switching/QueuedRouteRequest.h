// One station's route request waiting for the route handler's thread.
#pragma once

#include <cstdint>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"

struct QueuedRouteRequest {
  Uid cip;                 // the server pod asked for
  Uid kiv;                 // the asking station
  PortNumber port = 0;     // the station-side port it came in on
  int32_t keymse = 0;      // RouteMode wanted for keyboard and mouse
  int32_t video = 0;       // RouteMode wanted for video
  uint64_t arrivalMs = 0;  // unit clock when it was queued
};
