// Scripted connectivity readings of the simulated "/dev/di", for in-process
// tests of whoever reads the bitmaps (agreement of two readings, devices
// that flap, failed requests). Each side answers its scripted readings in
// order, one per request; once they are used up it keeps answering the last
// one. A side that was never scripted (or after clear) follows the link
// sockets.
//
//   DeviceInfoScript& script = unit.env().deviceInfoScript();
//   script.addServerReadings({0x1, 0x3, 0x3});   // a disagreement, then 0x3
//   script.addStationFailure();                   // the next station request fails (EIO)
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace platform {

class DeviceInfoScript {
 public:
  // One answer to a bitmap request: the bitmap, or a failed request.
  struct Reading {
    uint64_t bitmap = 0;
    bool fails = false;
  };

  void addServerReadings(std::initializer_list<uint64_t> bitmaps);
  void addServerFailure();
  void addStationReadings(std::initializer_list<uint16_t> bitmaps);
  void addStationFailure();
  // Both sides follow the link sockets again; the counts restart.
  void clear();

  // The answer to the next request of a side; nothing when that side
  // follows the link sockets. Counts the request.
  std::optional<Reading> nextServerReading();
  std::optional<Reading> nextStationReading();

  // Requests answered from the script so far.
  size_t serverRequests() const;
  size_t stationRequests() const;

 private:
  struct Side {
    std::deque<Reading> pending;
    std::optional<Reading> last;  // answered again once `pending` is used up
    size_t requests = 0;
  };

  std::optional<Reading> next(Side& side);

  mutable std::mutex lock_;  // guards both sides
  Side server_;
  Side station_;
};

}  // namespace platform
