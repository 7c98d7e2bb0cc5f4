// One file's update through the update engine, step by step:
//
//   step                                   result when it fails
//   the device name names a device node    INVALID_DEVICE
//   the source Uid is given                INVALID_UID
//   the update file: name, CRC, signature  UpdateFileCheck's code
//   the device socket opens                FAILED_TO_OPEN_DEVICE
//   the station echoes its Uid             TRANSMISSION_FAILED
//   the file opens                         FAILED_TO_OPEN_FILE
//   the sector transfer                    TRANSMISSION_FAILED
//   the socket drains (at most 100 x 30 ms) UNKNOWN_ERROR
//
// The engine reports failures as class-library exceptions; each is turned
// into the result of the step under way (UNKNOWN_ERROR outside a step). The
// socket is closed on every path once built. Every wait is bounded in unit
// time (the engine's own limits, the drain). One object per update; used by
// one thread.
#pragma once

#include <cstdint>
#include <string>

#include "lib/id/CorvaneUid.h"
#include "lib/lang/Object.h"
#include "matrixapp/update/UpdateModule.h"

class PaxonSocket;

class DefaultUpdateModuleImpl : public UpdateModule, public classlib::Object {
 public:
  static constexpr int kDrainPolls = 100;
  static constexpr uint64_t kDrainPauseMs = 30;

  [[nodiscard]] int32_t update(const std::string& deviceName, const std::string& fileName,
                               const uint8_t* sourceUid, ProgressMonitor* monitor) override;

 private:
  // Each step sets the stage of its result, throws a class-library
  // exception on failure and leaves the stage 0 when it passes.
  void checkDeviceName(const std::string& deviceName);
  void readSourceUid(classlib::CorvaneUid& uid, const uint8_t* bytes);
  void checkUpdateFile(const std::string& fileName);
  void run(const std::string& deviceName, const std::string& fileName,
           const classlib::CorvaneUid& sourceUid);
  void findDestinationUid(PaxonSocket& socket, const classlib::CorvaneUid& sourceUid,
                          classlib::CorvaneUid& destination);
  void transfer(PaxonSocket& socket, const std::string& fileName,
                const classlib::CorvaneUid& sourceUid, const classlib::CorvaneUid& destination);
  void drain(PaxonSocket& socket);

  int32_t stage_ = 0;
  ProgressMonitor* monitor_ = nullptr;  // not owned
};
