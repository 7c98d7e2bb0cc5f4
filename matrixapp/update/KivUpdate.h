// Kiv in the name: a user station.
// The firmware update of the user station on one port: takes the station's
// data link from its link slave, sends each station file through the
// update module on the port's data-link device, tries a failed station up
// to five times in all (a retry waits at the update's RetryGate while other
// stations are still at work), and gives the link back:
//
//   every file checked (name, size, CRC, signature; fails: its result,
//                                         nothing sent, the station left alone)
//   discovery told the station is gone
//   link slave cancelled and joined      (fails: FAILED TO OPEN DEVICE)
//   hot-plug scanning of the port off
//   attempts: every file, kivboot, kivapp, KIV.IMG, from the first
//   hot-plug scanning on                 (fails after success: TRANSMISSION FAILED)
//   link slave restarted, the station pinged to be discovered again
//   100 %; in single mode the result to the requester
//
// The result is that of the first failing file of the last attempt, 0 when
// all went through, CANCELLED after cancel(). It is reset at the start of every update, so a
// station never reports what an earlier one left.
//
// Progress runs over all files of an attempt in 128-byte blocks: the
// module reports the sectors of the current file, the blocks of the files
// before are added.
//
// Threads: update() and initMonitoring() on the dispatch thread or the
// list thread; run() on the station's own thread (started by update()) or
// inline on the list thread. The fields of the update are written before a
// run starts and read by it alone; the result is atomic, read by the
// handler at any time. setProgress() must never be called with the shared
// update lock held (completing the listener takes it).
#pragma once

#include <atomic>
#include <cstdint>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/sync/SimpleThread.h"
#include "matrixapp/update/DefaultProgressMonitor.h"
#include "matrixapp/update/KivUpdateFiles.h"

class PortEvents;
class RetryGate;
class UpdateModule;

class KivUpdate : public SimpleThread, public DefaultProgressMonitor {
 public:
  static constexpr int kMaxAttempts = 5;

  // What a station update works with; everything must outlive the update.
  struct Context {
    RetryGate& gate;
    UpdateModule& module;
    // Told that the station is gone while it is updated.
    PortEvents& discovery;
    KivUpdateFiles files;
    // The unit's user-station ports, 1..kivSidePorts.
    int32_t kivSidePorts;
  };

  // `context` is copied.
  explicit KivUpdate(const Context& context);
  // Waits for a run in progress to end.
  ~KivUpdate() override;

  // Starts the update of `target` (found in the device database) on the
  // object's own thread, or runs it on the calling thread when `ownThread`
  // is false. False, with nothing started, when the station files are not
  // a valid set (result INVALID UPDATE FILE), the target is not on a user-station port of the unit,
  // the reply port is neither TCP (121) nor the console pipe (119), or a run is still in progress.
  [[nodiscard]] bool update(const Uid& target, const Uid& requester, PortNumber replyPort,
                            bool ownThread);
  // Registers with the listener for a new update of `target`: the maximum
  // is the blocks of the station files + 1, the progress starts at 0.
  void initMonitoring(const Uid& target);
  // The station is not updated: 100 %, result CANCELLED.
  void cancel(const Uid& device);
  // Progress within the current file; the blocks of the files sent before
  // in this attempt are added.
  void setProgress(int32_t value) override;
  // Whether the result goes to the requester when the next update ends.
  void setSingleMode(bool on) { singleMode_ = on; }
  int32_t result() const { return result_; }

 private:
  void run() override;
  // One attempt at all files; the result of the first that failed.
  int32_t updateFiles();
  // The first failing check of the update's files in sending order, or
  // SUCCESS when all pass.
  int32_t checkFiles() const;
  // The transfer part of run(), with the port's link slave cancelled.
  void updateWithoutLinkSlave();
  void resetProgress();
  void finishUpdate(bool enteredGate);

  const Context context_;

  // The update's; set by update() before a run.
  PortNumber port_ = 0;
  PortNumber replyPort_ = 0;
  Uid target_;
  Uid requester_;
  uint32_t fileSet_ = 0;
  std::atomic<bool> singleMode_{false};

  std::atomic<int32_t> blockOffset_{0};
  std::atomic<int32_t> result_;
};
