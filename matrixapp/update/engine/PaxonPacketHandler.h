// Paxon in the name: the application packet protocol.
// Dispatches received link packets by command code to the handler
// registered for it; a command ignored or never registered is dropped.
// Handlers are not owned and must outlive the dispatcher. Used by one
// thread.
#pragma once

#include <map>
#include <memory>

#include "lib/lang/Object.h"
#include "matrixapp/update/engine/BdtpPacketHandler.h"

class PaxonPacketHandler : public classlib::Object {
 public:
  // NullPointerException "PaxonPacketHandler::handle" for no packet;
  // RuntimeException "BdtpPacket::getCommandCode" for a packet without a
  // command byte. The handler's exceptions pass on.
  void handle(std::unique_ptr<BdtpPacket> packet);
  // Replaces what was registered for `commandCode`.
  void registerHandler(BdtpPacketHandler* handler, int commandCode);
  void ignoreCommand(int commandCode);

 private:
  std::map<int, BdtpPacketHandler*> handlers_;
};
