// Cip in the name: a server pod.
// The update handler for server pods. The management application uploads
// the pod archive ("cipupdate.tar") and asks for one pod (SoftwareUpgrade)
// or a list (SoftwareUpdateMultipleNet, one pod after another or all at
// once); the coordinator offers such a start here first and forwards the
// update's later packets: status and result requests, the pods' sector
// requests (TransferSend SECTOR_DONE) and their rejection reports. The
// handler unpacks the archive in-process, marks the pods taking part and
// starts one CipUpdate per pod (one per server port, created with the
// handler).
//
// Results: a single pod's request is answered with its result (34 when it
// cannot start, 4 when the archive or its files are not usable); a request
// while another update runs is refused (34, or BUSY for a list) and leaves
// that update alone; a list's GET_RESULTS lists the pods below 100 % while
// it runs, afterwards every listed pod that did not succeed, including
// those never run.
//
// Threads: handle() runs on the dispatch thread under the coordinator's
// lock; the pods' updates on their CipUpdate threads or the sequential
// list thread. Locking: updateLock() guards the update mode, the port mask,
// the current device and notFound_; the listener's and a CipUpdate's
// mutex are taken inside it, never the reverse.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "matrixapp/update/CipUpdate.h"
#include "matrixapp/update/UpdateHandlerBase.h"
#include "matrixapp/update/UpdatePacketHandler.h"
#include "matrixapp/update/UploadFolder.h"

class SoftwareUpdateMultipleNet;
class SoftwareUpdateStatus;
class SoftwareUpgrade;
class TransferSend;

class CipUpdateHandler : public UpdateHandlerBase, public UpdatePacketHandler {
 public:
  static constexpr const char* kArchiveName = "cipupdate.tar";

  // One CipUpdate for each of `cipPorts` server ports (at most 64).
  // `services` and `clock` must outlive the handler.
  CipUpdateHandler(int32_t cipPorts, CipUpdateServices& services, const UnitClock& clock,
                   CipUpdate::Timing timing = {}, UploadFolder folder = UploadFolder());
  // Ends the waits of running updates and waits for their threads.
  ~CipUpdateHandler() override;

  bool handle(const Packet& packet) override;
  // The listener is at 100 %.
  bool isUpdateComplete() override;

  bool initMonitoring(const Uid& device) override;
  void setCurrentDevice(const Uid& device) override;
  bool update(const Uid& target, const Uid& requester, PortNumber replyPort,
              bool ownThread) override;
  void cancel(const Uid& device) override;

 private:
  bool requestSector(const TransferSend& request);
  bool notifyPodResult(const SoftwareUpgrade& report);
  bool handleSingleUpdate(const SoftwareUpgrade& request);
  // Answers a single request that does not start with `result`.
  void refuseSingle(const SoftwareUpgrade& request, int32_t result);
  bool handleMultipleUpdate(const SoftwareUpdateMultipleNet& request);
  bool handleStartUpgrade(const SoftwareUpdateMultipleNet& request);
  void handleGetResults(const SoftwareUpdateMultipleNet& request);
  bool handleStatusRequest(const SoftwareUpdateStatus& request);

  // Takes the update mode `mode` when no update runs; false when busy.
  bool takeMode(UpdateMode mode);
  // Clears the marks of the update before.
  void clearMarks();
  // Unpacks the archive; whether it gave a valid set of pod files.
  bool unpackUpdateArchive() const;
  // The listed pods are marked as not updated, with `code`.
  void failListed(const std::vector<Uid>& devices, int32_t code);
  CipUpdate* updaterOnPort(PortNumber port) const;
  CipUpdate* updaterOf(const Uid& device) const;

  const UploadFolder folder_;
  std::vector<std::unique_ptr<CipUpdate>> updates_;  // index: port - 129

  std::vector<Uid> notFound_;  // guarded by updateLock(): listed devices without an updater here
};
