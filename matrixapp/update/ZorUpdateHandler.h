// Zor in the name: the matrix switch, this unit.
// The unit's own firmware upgrade: the flash program writes the kernel and
// ramdisk from the upload folder, the requester gets the result, and on
// success the unit announces that it goes off line (ZOR OFF) and asks to
// be rebooted. Also the coordinator's handler for the unit itself, which
// declines every start it is offered (a start for the unit comes here
// through upgrade() instead).
//
// The flash program runs on a worker thread of its own, within a time
// limit, so the dispatch thread and its watchdog never wait for it. One
// upgrade at a time.
//
// Locking: mutex_ guards running_ and worker_; no other lock is held while
// the worker runs the program, sends or reboots.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/update/UpdatePacketHandler.h"
#include "matrixapp/update/UploadFolder.h"

class SoftwareUpgrade;

class ZorUpdateHandler : public UpdatePacketHandler {
 public:
  static constexpr const char* kFlashProgram = "/bin/flash";
  // 15 minutes of unit time.
  static constexpr int kFlashLimitMs = 15 * 60 * 1000;

  explicit ZorUpdateHandler(UploadFolder folder = UploadFolder());
  // Waits for an upgrade under way.
  ~ZorUpdateHandler() override;
  ZorUpdateHandler(const ZorUpdateHandler&) = delete;
  ZorUpdateHandler& operator=(const ZorUpdateHandler&) = delete;

  // Declines every packet: false.
  bool handle(const Packet& packet) override;
  bool isUpdateComplete() override { return true; }

  // Starts the upgrade `request` (a START UPGRADE whose target is this
  // unit) asks for and answers its requester when it ends; false (nothing
  // started) while another runs.
  [[nodiscard]] bool upgrade(const SoftwareUpgrade& request);
  bool isRunning() const;

  // Whether the flash program's exit status means success (0 both images,
  // 5 the ramdisk, 10 the kernel written).
  static bool isFlashSuccess(int status);

 private:
  void run();
  bool runFlashProgram();
  void reportUpgradeEvent();
  void reboot();

  const UploadFolder folder_;
  // The running upgrade's request; written before its worker starts.
  Uid target_;
  Uid requester_;
  PortNumber port_ = 0;

  mutable std::mutex mutex_;  // guards the two below
  bool running_ = false;
  std::thread worker_;
};
