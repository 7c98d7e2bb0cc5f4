// The hops of a route: at most 8 port numbers of one byte each, never 0
// (0x81 the first server port, 0x05 station port 5). Each switch a route
// passes appends its two hops on the way to the station and takes them off
// again when the station confirms.
//
// On the wire the 8 hop bytes as held; a receiver counts the hops before
// the first 0 and keeps all 8 bytes, so a path passed on unchanged keeps
// its bytes. A plain copyable value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class RoutePath {
 public:
  static constexpr int kMaxHops = 8;
  static constexpr size_t kWireSize = kMaxHops;

  // A switch's own two hops of a confirmed route.
  struct OwnHops {
    int kivPort;  // this switch's station-side port
    int cipPort;  // this switch's server-side port
  };

  RoutePath() = default;
  // Each hop pushed in order (a hop of 0 is left out).
  RoutePath(uint8_t first, uint8_t second);
  RoutePath(uint8_t first, uint8_t second, uint8_t third, uint8_t fourth);
  // From the 8 wire bytes at `wire`, of which `available` are readable
  // (missing bytes read as 0).
  RoutePath(const uint8_t* wire, size_t available);

  // Appends a hop: false for a hop of 0 or when 8 are held. The bytes
  // beyond the new last hop are zeroed, so stale bytes of a received path
  // never come back as hops.
  bool push(uint8_t hop);
  // Pushes `first`, and `second` only when that succeeded; false when
  // either failed (the first stays pushed).
  bool push(uint8_t first, uint8_t second);
  // Takes the last hop off (its byte becomes 0); 0 when there is none.
  uint8_t pop();
  // The confirming switch's hops: with an even count the last hop (the
  // station's own port) is dropped first, then the station-side and the
  // server-side port are popped (0 for a hop that is missing). The rest
  // stays for the switches nearer the server.
  OwnHops takeOwnHops();

  int count() const { return count_; }
  uint8_t hop(int index) const { return index >= 0 && index < kMaxHops ? hops_[index] : 0; }
  // Writes the 8 bytes as held.
  void toBytes(uint8_t* out) const;

  // "[0x81, 0x05]"; "[]" for no hop.
  std::string toString() const;
  // " Route", toString() and a line end.
  void print(std::ostream& out) const;

 private:
  uint8_t hops_[kMaxHops] = {};
  int32_t count_ = 0;
};
