// Cip in the name: a server pod.
// Updates the firmware of the server pod on one server port: tells the pod
// to enter its boot loader (Control UPGRADE FIRMWARE), waits for its link
// to come back and then sends the pod files one by one (boot loader,
// application, FPGA image): an init message, then each 128-byte sector the
// loader asks for (TransferSend SECTOR_DONE, handed in by the update
// handler), then, where the file says so and after the last file, a run
// message and a pause while the pod starts it. An attempt that fails is
// started again from the upgrade command, five attempts in all, unless
// the pod rejected the file. A request past the end of a file ends that
// file only once every sector of it went out; before that it fails the
// attempt (CIP UPDATE FAILED), as asking for one sector over and over does. Around the transfer the
// port is out of hot-plug scanning and the pod is announced down and back; afterwards it is asked
// for its new system information. A file with a sector whose message
// cannot be framed for the link (too many bytes that travel escaped) is
// not sent at all: the pod is left untouched and the update fails (CIP
// UPDATE FAILED), as a loader left with part of an image is worse.
//
// Progress goes to the listener set with setProgressListener (the pod's
// percentage stays below 100 until the update ends, then is 100 whatever
// the result). A single-pod update answers its requester; the result stays
// for the results of a list update until the pod is marked again.
//
// Every wait is bounded in unit time (Timing; the link's own limit for a
// message to finish); destruction ends the waits of a running update and
// waits for its thread.
//
// Threads: update() and the handler's calls come from the dispatch thread
// or the sequential list thread; run() runs on the update's own thread or
// inline on the caller's. The transfer's fields are the running thread's.
// Locking: mutex_ guards the pending sector request, the pod's notified
// code, the stop flag, the target and the result, and is held with no
// other lock taken inside it (it may be taken inside the shared update
// lock). progressMutex_ guards the progress monitor and is held while the
// listener is told (which may take the shared update lock).
// threadMutex_ guards running_ and thread_.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/update/CipPodFiles.h"
#include "matrixapp/update/DefaultProgressMonitor.h"

class CipUpdateServices;
class UnitClock;

class CipUpdate : public DefaultProgressMonitor {
 public:
  // Durations in unit time; tests shorten them.
  struct Timing {
    uint64_t upgradeWaitMs = 10000;  // for the pod to enter its loader
    uint64_t linkWaitMs = 6000;      // for its link to read connected again
    uint64_t linkPollMs = 150;
    uint64_t replyWaitMs = 6000;  // for each sector request
    uint64_t bootRunMs = 25000;   // after the boot loader was run
    uint64_t runMs = 6000;        // after the application or FPGA image was run
  };

  static constexpr int kAttempts = 5;
  static constexpr int32_t kMaxRepeats = 10;

  // The hand-built TransferSend messages to the pod's loader (transfer type
  // FIRMWARE, block 0): init, sector and run.
  class TransferSendMessage {
   public:
    enum class Sector { kRead, kEndOfFile, kReadFailed };
    static constexpr size_t kInitSize = 9;
    static constexpr size_t kSectorSize = 139;

    TransferSendMessage();
    // The init message of a file (its init SCP).
    void setInitMessage(int32_t initScp);
    void setRunMessage();
    // Sector `n` of the file open on `fd`: its bytes from n x 128, a short
    // last sector padded with 0xFF. kEndOfFile when nothing lies there.
    Sector setSectorTransferMessage(int32_t downloadScp, int fd, int32_t n);

    const uint8_t* bytes() const { return bytes_; }
    size_t length() const { return length_; }

   private:
    void setControlMessage(int32_t scp);

    uint8_t bytes_[256] = {};
    size_t length_ = 0;
  };

  // The updater of server port 129 + `index`. `services` and `clock` must
  // outlive it.
  CipUpdate(int32_t index, CipUpdateServices& services, const UnitClock& clock, Timing timing,
            UploadFolder folder);
  ~CipUpdate() override;
  CipUpdate(const CipUpdate&) = delete;
  CipUpdate& operator=(const CipUpdate&) = delete;

  // Updates `target` for `requester`, on a thread of its own or inline; in
  // `singleMode` the requester is answered on `replyPort` (121 or 119
  // only) when it ends. False when the pod files are not a valid set, the
  // reply port is not allowed, or an update of this port is still running.
  bool update(const Uid& target, const Uid& requester, PortNumber replyPort, bool ownThread,
              bool singleMode);
  // `pod` counts 0 % of its files' sectors; its result is UNKNOWN ERROR
  // until it runs.
  void initMonitoring(const Uid& pod);
  // `pod` counts 100 % and keeps the result CANCELLED; a running update
  // goes on.
  void cancel(const Uid& pod);
  // `pod` was listed but is not updated: its result is `code`.
  void setFailed(const Uid& pod, int32_t code);
  // Ends the waits of a running update (it fails) and of every later one.
  void stop();
  // The pod reported `code` (its rejection): the wait for its next request
  // ends with it.
  void notifyError(int32_t code);
  // The pod asks for sector `sector`.
  void requestSector(int32_t sector);

  // The last result (0 success) and the pod it is for.
  int32_t result() const;
  Uid target() const;
  PortNumber port() const { return port_; }

 private:
  enum class State { SET_UP_TRANSFER = 1, WAIT_FOR_REPLY = 2, REPLY_RECEIVED = 3, CLOSE = 4 };

  // One whole pod update, all attempts.
  void run();
  int32_t updatePod(const Uid& target);
  // Whether the message of every sector of every file in the set fits in
  // one link frame.
  bool everySectorFitsAFrame() const;
  // One attempt; its error (0 success).
  int32_t runUpdateStateMachine(const Uid& target);
  State startPodUpgrade(const Uid& target);
  State setUpTransfer();
  State waitForReply();
  State transferNextBlock();
  bool waitForPortState(bool wanted);
  void announcePodState(const Uid& target, bool up);
  void finish(const Uid& target, int32_t error);

  bool openCurrentFile();
  // Whether every sector of the open file went out at least once.
  bool wholeFileSent() const;
  void closeCurrentFile();
  void selectFile(int32_t bit);
  void resetTransfer();
  void resetProgress();
  void reportProgress();
  void send();
  void sendRun();
  // The pause after the current file was run.
  uint64_t runDelayMs() const;

  // Sleeps `ms` of unit time; false when the update is being stopped.
  bool sleepMs(uint64_t ms);
  // Waits with `hold` (of mutex_) until `ready`, the stop or `ms` of unit
  // time; whether `ready` holds.
  template <class Ready>
  bool waitFor(std::unique_lock<std::mutex>& hold, uint64_t ms, Ready ready);
  bool isStopping();

  const PortNumber port_;
  CipUpdateServices& services_;
  const UnitClock& clock_;
  const Timing timing_;
  const CipPodFiles files_;

  // Set by update() before run(); read by the running thread.
  Uid requester_;
  PortNumber replyPort_ = 0;
  WideName podName_{"none"};
  bool singleMode_ = false;
  int32_t fileSet_ = 0;

  // The running thread's.
  TransferSendMessage message_;
  int32_t repeatCounter_ = 0;
  int32_t lastSectorSent_ = -1;
  std::set<int32_t> fileSectorsSent_;  // of the current file
  int32_t currentRequest_ = -1;
  int32_t sectorsSent_ = 0;
  int fd_ = -1;
  int32_t error_ = 0;  // of the current attempt
  int32_t filesLeft_ = 0;
  CipPodFile file_{"", 0, 0, 0, false};
  bool announcedUp_ = true;

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a request, a notification or the stop
  int32_t pendingRequest_ = -1;
  int32_t notifiedCode_ = 0;
  bool notified_ = false;
  bool stopping_ = false;
  Uid target_;
  int32_t result_ = 8;  // UNKNOWN ERROR until a run or a cancel

  std::mutex progressMutex_;  // guards the monitor's state and sectorsMax_
  int32_t sectorsMax_ = 1;

  std::mutex threadMutex_;  // guards the two below
  bool running_ = false;
  std::thread thread_;
};
