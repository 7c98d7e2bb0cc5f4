// Kiv in the name: a user station.
// Updates the firmware of user stations: one station (SoftwareUpgrade
// START UPGRADE whose target is a station) or a list (SoftwareUpdate-
// MultipleNet START UPGRADE, one after another or all at once; every list
// the server-pod handler declined), with status, cancel and result
// requests. One KivUpdate per user-station port does the work; a RetryGate
// shared by them keeps the retries of a list from competing with stations
// still at work.
//
// A single start that cannot proceed (an update runs, the station has no
// updater, its update refuses) is answered with UNKNOWN ERROR, or with
// INVALID UPDATE FILE when the station files do not go together. A start
// refused because an update runs (a list's with BUSY) leaves that update
// alone.
//
// Status answers report a finished update as 99 % to 30 requests in a row
// and as 100 % with port 0 to the 31st, then count again.
//
// Threads: handle() on the dispatch thread under the coordinator's lock;
// the UpdateHandlerBase operations also from the list thread. Locking:
// UpdateHandlerBase::updateLock() guards the mode, the port mask, the
// marked targets and the current device; it is never held while a
// KivUpdate reports progress. statusRequests_ belongs to the dispatch
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/UnitClock.h"
#include "matrixapp/update/KivUpdate.h"
#include "matrixapp/update/RetryGate.h"
#include "matrixapp/update/UpdateHandlerBase.h"
#include "matrixapp/update/UpdatePacketHandler.h"
#include "matrixapp/update/UploadFolder.h"

class PortEvents;
class SoftwareUpdateMultipleNet;
class SoftwareUpgrade;
class UidPacket;
class UpdateModule;

class KivUpdateHandler : public UpdateHandlerBase, public UpdatePacketHandler {
 public:
  // Status answers of 100 % given as 99 before one says 100.
  static constexpr int32_t kHeldBackCompletions = 30;

  // One updater per user-station port, 1..kivSidePorts (at most 64).
  // `discovery`, `module` and `clock` must outlive the handler.
  KivUpdateHandler(int32_t kivSidePorts, PortEvents& discovery, UpdateModule& module,
                   UploadFolder folder = UploadFolder(),
                   const UnitClock& clock = UnitClock::platform());
  // Waits for a running list and the station updates to end.
  ~KivUpdateHandler() override;

  bool handle(const Packet& packet) override;
  bool isUpdateComplete() override;

  bool initMonitoring(const Uid& device) override;
  void setCurrentDevice(const Uid& device) override;
  bool update(const Uid& target, const Uid& requester, PortNumber replyPort,
              bool ownThread) override;
  void cancel(const Uid& device) override;

 private:
  // The updater index of `device`'s port; -1 when it has none.
  int32_t indexOf(const Uid& device) const;
  bool handleSingleUpdate(const SoftwareUpgrade& request);
  void handleStatusRequest(const UidPacket& request);
  bool handleMultipleUpdate(const SoftwareUpdateMultipleNet& request);
  void handleStartUpgrade(const SoftwareUpdateMultipleNet& request);
  void handleGetResults(const SoftwareUpdateMultipleNet& request);
  // Takes a new update in `mode`; false when one runs.
  bool startUpdate(UpdateMode mode);
  // Answers a single request that does not start with UNKNOWN ERROR.
  void refuseSingle(const UidPacket& request, const Uid& target);

  RetryGate gate_;
  std::vector<std::unique_ptr<KivUpdate>> updates_;  // index = port - 1
  std::vector<Uid> targets_;  // guarded by updateLock(): the station each marked updater updates

  int32_t statusRequests_ = 0;  // completed answers held back so far
};
