// The single entry point of every received application packet: checks its
// length and source port, routes it by the family of its destination
// (forwarded unchanged to a station, a pod, another switch, the management
// application, the event sender or the SNMP agent; kept here; or dropped),
// builds the packet object of a kept packet, runs its receive action and
// deletes it or hands it on to replication.
//
// Called by the dispatch thread only, one message at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "matrixapp/core/Uid.h"

class Packet;

class PFZor {
 public:
  static PFZor& instance();
  PFZor();

  // `bytes` (which may be null) stay the caller's.
  void createPacket(size_t size, uint32_t port, const uint8_t* bytes);

  // The receive-side object of `bytes`' command, or null when the command
  // has no class here. `size` bytes are readable.
  static std::unique_ptr<Packet> buildPacket(const uint8_t* bytes, size_t size);

  // Commands that have a class, or none, but nothing that acts on them here.
  static bool isNotImplemented(uint32_t command);

 private:
  enum class Route { LOCAL, DROP };

  bool lengthAccepted(size_t size, const uint8_t* bytes) const;
  bool sourcePortAccepted(uint32_t port) const;
  bool sourceFamilyTrusted(uint32_t port, const Uid& source) const;
  Route routeByDestination(size_t size, uint32_t port, const uint8_t* bytes);
  Route routeToSwitch(size_t size, const uint8_t* bytes, const Uid& dest, const Uid& source);
  Route routeToStation(size_t size, uint32_t port, const uint8_t* bytes, const Uid& dest,
                       const Uid& source);
  Route routeToPod(size_t size, uint32_t port, const uint8_t* bytes, const Uid& dest,
                   const Uid& source);
  Route routeToManagement(size_t size, uint32_t port, const uint8_t* bytes, const Uid& source);
  void forwardToOtherStations(size_t size, uint32_t port, const uint8_t* bytes);
  void processLocally(size_t size, uint32_t port, const uint8_t* bytes);
  void forward(size_t size, uint32_t port, const uint8_t* bytes);

  const Uid ownUid_;
  std::map<Uid, uint32_t> forwardingTable_;  // station -> port of its latest packet to a pod
};
