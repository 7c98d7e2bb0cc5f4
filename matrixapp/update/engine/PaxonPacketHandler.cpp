/*
 * Routes packets through a map from command code to handler; handle() gives the packet away to the
 * handler found, or destroys it on return.
 */
#include "matrixapp/update/engine/PaxonPacketHandler.h"

#include <utility>

#include "lib/lang/Exception.h"

void PaxonPacketHandler::handle(std::unique_ptr<BdtpPacket> packet) {
  if (!packet) throw new classlib::NullPointerException("PaxonPacketHandler::handle");
  const auto registered = handlers_.find(packet->getCommandCode());
  if (registered != handlers_.end()) registered->second->handle(std::move(packet));
}

void PaxonPacketHandler::registerHandler(BdtpPacketHandler* handler, int commandCode) {
  // `handler` must not be null: handle() calls through it untested.
  handlers_[commandCode] = handler;
}

void PaxonPacketHandler::ignoreCommand(int commandCode) { handlers_.erase(commandCode); }
