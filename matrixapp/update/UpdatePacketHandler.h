// A per-kind update handler (server pods, user stations, the switch) as
// the update coordinator sees it. The coordinator calls both operations
// under its lock on the dispatch thread.
#pragma once

class Packet;

class UpdatePacketHandler {
 public:
  virtual ~UpdatePacketHandler() = default;

  // Offers a packet of the update cycle (a START UPGRADE first, then every
  // packet of the update the handler took); true when the handler took it.
  virtual bool handle(const Packet& packet) = 0;
  // Whether the update the handler took has ended.
  virtual bool isUpdateComplete() = 0;
};
