// PaxonHandlerZor: the switch's (Zor) handler of application packets (Paxon).
// The sender facade: the one place where the switch composes and sends
// packets of its own, and `forward`, which passes received bytes on
// unchanged.
//
// The operations come in groups, one per packet family: each family folder
// holds a class XxxSends with that family's operations (its own .h/.cpp),
// and the facade derives from every group, so callers outside the families
// write PaxonHandlerZor::instance().sendDeviceEcho(port) whatever family an
// operation belongs to. Code inside a family sends through the group of the
// operation (DeviceLinkSends::instance().sendDeviceEcho(port)) and includes
// that group's header only, so a change to one family's sends recompiles
// little. An operation builds its packets as locals, prints each under
// switch 3 and sends it (printAndSend); it returns nothing.
// Operations take the port to send on first, then the destination Uid; the
// source is the unit's own Uid unless an operation takes one.
//
// Built and installed by start-up, before the objects that send through it;
// tests install their own. Thread-safe: the facade keeps no state but the
// own-block reader, fixed when it is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/packets/configure/ConfigureSends.h"
#include "matrixapp/packets/control/ControlSends.h"
#include "matrixapp/packets/database/DatabaseSends.h"
#include "matrixapp/packets/devicelink/DeviceLinkSends.h"
#include "matrixapp/packets/event/EventSends.h"
#include "matrixapp/packets/rights/RightsSends.h"
#include "matrixapp/packets/route/RouteSends.h"
#include "matrixapp/packets/status/StatusSends.h"
#include "matrixapp/packets/system/SystemSends.h"
#include "matrixapp/packets/update/UpdateSends.h"
#include "matrixapp/packets/user/UserSends.h"

class PaxonHandlerZor : public DeviceLinkSends,
                        public StatusSends,
                        public RouteSends,
                        public SystemSends,
                        public ConfigureSends,
                        public ControlSends,
                        public EventSends,
                        public UpdateSends,
                        public DatabaseSends,
                        public UserSends,
                        public RightsSends {
 public:
  // A fresh copy of the unit's own system-information block list.
  using OwnBlockReader = std::function<std::vector<uint8_t>()>;

  // Reads the own block list from `ownBlockReader`; without one the list is
  // empty and nothing that carries it is sent.
  explicit PaxonHandlerZor(OwnBlockReader ownBlockReader = {})
      : ownBlockReader_(std::move(ownBlockReader)) {}

  // The installed facade; a use before start-up installed it ends the
  // process.
  static PaxonHandlerZor& instance();
  // Installs `handler` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static PaxonHandlerZor* install(PaxonHandlerZor* handler);

  // Passes `size` bytes unchanged to the transmit router for `port`.
  void forward(size_t size, PortNumber port, const uint8_t* bytes);

  std::vector<uint8_t> ownBlock() const;

 private:
  const OwnBlockReader ownBlockReader_;
};
