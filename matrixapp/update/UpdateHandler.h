// The update coordinator: serialises the firmware-update cycles the
// management application drives. A cycle runs
//   IDLE -START FTP SERVER-> FILE_TRANSFER (upload, at most 360 s)
//        -STOP FTP SERVER-> PENDING (START UPGRADE within 10 s)
//        -START UPGRADE taken by a handler-> IN_PROGRESS (no limit)
//        -a packet taken once the update is complete-> COMPLETE (60 s)
//        -GET_RESULTS-> IDLE
// A timer that runs out in FILE_TRANSFER, PENDING or COMPLETE ends the
// cycle: the upload folder is emptied and the state is IDLE.
// A START UPGRADE for the unit itself needs no cycle: it ends the one under
// way (timer stopped, files kept) and the unit's own handler upgrades it on
// a worker; while that runs, START FTP SERVER and a second self-upgrade are
// refused. While a pod or station update is IN_PROGRESS and not complete, a
// self-upgrade is refused as busy and the update goes on; so is a start for
// the other kind of device. A START FTP SERVER during a cycle is refused
// (REFUSE_INVALID) unless the cycle's update is complete and no packet came
// for more than 30 s.
//
// Every packet of a cycle enters through handle() on the dispatch thread
// (installed as UpdateActions: the update packets and the Control
// packet's START and STOP FTP SERVER);
// replies go through the sender facade to the request's source on the
// request's port.
//
// Locking: mutex_ guards the state, the current handler and the time of the
// last packet, and is held through all of handle(), including the calls
// into the handlers and the replies. The timer's own lock is taken inside
// it (start, stop) and never held while the expiry takes mutex_.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "matrixapp/packets/update/UpdateActions.h"
#include "matrixapp/update/UpdateTimer.h"
#include "matrixapp/update/UploadFolder.h"
#include "matrixapp/update/ZorUpdateHandler.h"

class SoftwareUpgrade;
class UidPacket;
class UnitClock;
class UpdatePacketHandler;

enum class UpdateHandlerState : int32_t {
  IDLE = 0,
  FILE_TRANSFER = 1,
  PENDING = 2,
  IN_PROGRESS = 3,
  COMPLETE = 4,
};

class UpdateHandler : public UpdateActions {
 public:
  static constexpr uint64_t kFileTransferMs = 360000;
  static constexpr uint64_t kPendingMs = 10000;
  static constexpr uint64_t kCompleteMs = 60000;
  static constexpr uint64_t kRestartGapMs = 30000;

  // `handlers` are offered a START UPGRADE in this order (server pods, user
  // stations), then the unit's own handler; they and `clock` stay the
  // caller's and must outlive the coordinator.
  UpdateHandler(const UnitClock& clock, std::vector<UpdatePacketHandler*> handlers,
                UploadFolder folder = UploadFolder());
  ~UpdateHandler() override = default;

  // Acts on `packet` by the cycle's state (see above). False only for a
  // corrupt state.
  [[nodiscard]] bool handle(const Packet& packet) override;

  UpdateHandlerState state() const;

 private:
  // Whether a START FTP SERVER outside IDLE drops the old cycle; false
  // after refusing it.
  bool mayRestartCycle(const UidPacket& request);
  void startSelfUpgrade(const SoftwareUpgrade& request);
  UpdateHandlerState handleIdleState(const Packet& packet);
  UpdateHandlerState handleFTransferState(const Packet& packet);
  UpdateHandlerState handleUpdatePendingState(const Packet& packet);
  UpdateHandlerState handleInProgressState(const Packet& packet);
  UpdateHandlerState handleCompleteState(const Packet& packet);
  // Offers a START UPGRADE to the handlers; the first that takes it is the
  // current one.
  bool offerStart(const Packet& packet);
  void notifyUnhandledUpdateStart(const Packet& packet);
  // Answers a start that an update under way leaves no room for: BUSY for
  // a list, CIP UPDATE FAILED for a pod, UNKNOWN ERROR for a station or
  // this unit.
  void refuseBusyStart(const Packet& packet);
  bool redirect(const Packet& packet);
  bool isUpdateComplete();
  // The timer's expiry of `arming`, on the timer thread.
  void resetUpdate(uint64_t arming);

  const UnitClock& clock_;
  const UploadFolder folder_;
  ZorUpdateHandler zor_;
  const std::vector<UpdatePacketHandler*> handlers_;

  mutable std::mutex mutex_;  // guards the three below
  UpdateHandlerState state_ = UpdateHandlerState::IDLE;
  UpdatePacketHandler* current_ = nullptr;
  uint64_t lastPacketMs_ = 0;

  UpdateTimer timer_;  // last, so its thread ends before the rest goes
};
