// What the server-pod and user-station update handlers share: the
// process-wide update mode (one update of either kind at a time), the
// shared update lock, each handler's mask of the ports taking part, and
// its progress listener, whose completion finishes the update; and the
// steps of the list and status requests both answer alike.
//
// Locking: updateLock() guards the update mode and every handler's port
// mask, marked-port count and current device. It is taken before a
// listener's lock, never after it: setProgress() of the listener must never
// be called with updateLock() held, as completing takes it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/packets/update/SoftwareUpdateResultNet.h"
#include "matrixapp/update/DefaultProgressListener.h"
#include "matrixapp/update/SequentialUpdateThread.h"

class ProgressMonitor;
class SoftwareUpdateMultipleNet;
class UidPacket;

enum class UpdateMode : int32_t { NONE = 0, SINGLE = 1, SEQUENTIAL = 2, PARALLEL = 3 };

class UpdateHandlerBase {
 public:
  class UpdateProgressListener : public DefaultProgressListener {
   public:
    explicit UpdateProgressListener(UpdateHandlerBase& owner) : owner_(owner) {}
    // Logs each new overall percentage under switch 19.
    void setProgress(const ProgressMonitor* monitor, int32_t percentage) override;
    // Completes and finishes the owner's update.
    void setComplete() override;

   private:
    friend class UpdateHandlerBase;
    UpdateHandlerBase& owner_;
    int32_t lastLogged_ = -1;  // guarded by updateLock()
  };

  static std::mutex& updateLock();
  // The update mode; updateLock() must be held.
  static UpdateMode mode();
  static void setMode(UpdateMode mode);

  // Deletes the regular files of the upload folder.
  static void clearUpgradeDirectory();
  // Whether `path` (a unit path) opens for reading.
  static bool fileExists(const std::string& path);

  // A derived handler's destructor must first join its list thread.
  virtual ~UpdateHandlerBase() = default;
  UpdateHandlerBase(const UpdateHandlerBase&) = delete;
  UpdateHandlerBase& operator=(const UpdateHandlerBase&) = delete;

  // Registers the device's updater with the listener and marks its port;
  // false when the device has no updater here.
  virtual bool initMonitoring(const Uid& device) = 0;
  virtual void setCurrentDevice(const Uid& device) = 0;
  // Starts the device's update on its updater's thread, or runs it on the
  // calling thread when `ownThread` is false; false when it cannot start.
  virtual bool update(const Uid& target, const Uid& requester, PortNumber replyPort,
                      bool ownThread) = 0;
  // The device's updater reports 100 % and keeps the result CANCELLED.
  virtual void cancel(const Uid& device) = 0;

  // The lowest marked index at or above n; -1 when none or n > 63.
  // updateLock() must be held.
  int32_t nextActivePort(int32_t n) const;
  // Ends the update's bookkeeping: the listener complete, the upload folder
  // emptied after a list, the mode none. Only for the handler's own update:
  // a start refused because an update runs leaves that one alone. Takes
  // updateLock().
  void finishUpdate();

  UpdateProgressListener& listener() { return listener_; }
  SequentialUpdateThread& sequentialUpdateThread() { return sequential_; }

 protected:
  // A marked device as the results of a list report it.
  struct MarkedDevice {
    const ProgressMonitor* monitor;  // its updater, the listener's key
    Uid target;
    int32_t result;  // the updater's result of its last update
  };

  // What a status request reports, before a handler's own rule.
  struct Status {
    int32_t percentage;
    PortNumber port;
    bool running;  // an update of either kind runs
  };

  UpdateHandlerBase() : sequential_(*this), listener_(*this) {}

  // Marks updater index `index` (0..63); updateLock() must be held.
  void markPort(int32_t index);
  // Clears the mask and the count; updateLock() must be held.
  void clearPorts();
  int32_t markedPorts() const { return markedPorts_; }
  // The device of single and sequential status replies: its port and its
  // updater (null when it has none). Takes updateLock().
  void setCurrent(PortNumber port, const ProgressMonitor* updater);

  // The device of a marked updater index; called under updateLock().
  using MarkedDeviceAt = std::function<MarkedDevice(int32_t index)>;

  // Marks every listed device, then starts every listed one on its own
  // thread, a device listed twice once; with none marked the update is
  // finished at once.
  void startParallelUpdate(const SoftwareUpdateMultipleNet& request);
  // Asks a running sequential list to cancel its later devices and says
  // so; nothing when no list runs.
  void handleCancelRequest(const UidPacket& request);
  // Answers with the marked devices still below 100 % while an update
  // runs, afterwards with those that did not succeed and the `unmarked`
  // ones (listed without an updater here; read under updateLock()) as NOT
  // FOUND; ALL OK when none.
  void handleGetResults(const UidPacket& request, const MarkedDeviceAt& deviceAt,
                        const std::vector<Uid>& unmarked = {});
  // Single and sequential: the current device's percentage and port;
  // parallel: the overall percentage and port 0; no update: 100 and the
  // last current port. Takes updateLock().
  Status status();
  void replyStatus(const UidPacket& request, const Status& status);

 private:
  SequentialUpdateThread sequential_;
  uint64_t portMask_ = 0;
  int32_t markedPorts_ = 0;
  UpdateProgressListener listener_;
  // Guarded by updateLock().
  PortNumber currentPort_ = 0;
  const ProgressMonitor* current_ = nullptr;
};
