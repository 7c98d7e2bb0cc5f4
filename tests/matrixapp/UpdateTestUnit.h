// End-to-end support for the update tests: the management software's update
// packets to and from one unit (kUnitUid), and a fixture that starts that
// unit with the client (127.0.0.1) in its cluster list, so that the client
// may start updates, and connects the client.
//
//   class MatrixAppXxxUpdate : public UpdateTestUnit {
//    protected:
//     MatrixAppXxxUpdate() : UpdateTestUnit({"0.05", {debug_switch::kCritical}}) {}
//   };
//   ... askFor(control(kStartFtpServer), answer(kControl, {kFtpStarted}))
//
// Every wait is bounded in real time.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimPackets.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {

namespace update_unit {

using PacketWanted = std::function<bool(const Bytes&)>;

// The unit the fixture starts, and the management software; the unit
// writes its connection number into bytes 2..5 of the latter.
inline const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
inline const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};

// Commands (byte 3).
constexpr uint8_t kSoftwareUpdateStatus = 0x44;
constexpr uint8_t kControl = 0x45;
constexpr uint8_t kSoftwareUpgrade = 0x4D;
constexpr uint8_t kSoftwareUpdateMultipleNet = 0x4E;
constexpr uint8_t kSoftwareUpdateResultNet = 0x4F;
// Purposes of Control and SoftwareUpdateMultipleNet, and their answers.
constexpr uint8_t kStartFtpServer = 145;
constexpr uint8_t kFtpStarted = 146;
constexpr uint8_t kRefuseInvalid = 144;
constexpr uint8_t kStopFtpServer = 147;
constexpr uint8_t kCancelRequest = 147;
constexpr uint8_t kFtpStopped = 148;
constexpr uint8_t kStartUpgrade = 149;
constexpr uint8_t kUpgradeStarted = 151;
constexpr uint8_t kGetResults = 152;
constexpr uint8_t kBusy = 153;
// Results.
constexpr uint8_t kSuccess = 0;
constexpr uint8_t kInvalidDevice = 1;
constexpr uint8_t kInvalidUpdateFile = 5;
constexpr uint8_t kUnknownError = 8;
constexpr uint8_t kCipUpdateFailed = 34;

// Where the management software uploads the update files, in the unit's
// folder.
constexpr const char* kUploadFolder = "home/adminupgrade_user/";

// The unit's debug switches the update tests turn on.
namespace debug_switch {
constexpr uint8_t kCritical = 1;
constexpr uint8_t kDiscovery = 18;
constexpr uint8_t kUpgrades = 19;
}  // namespace debug_switch

using sim::joined;
using sim::slice;

// Control with `purpose`.
Bytes control(uint8_t purpose);
// SoftwareUpgrade START UPGRADE for one device (the unit itself, a pod, a
// station).
Bytes startUpgrade(const Bytes& target);
// SoftwareUpdateStatus GET.
Bytes statusRequest();
// SoftwareUpdateMultipleNet in the long form (its length - 3 big-endian,
// FF, the command) with `purpose`, `updateType` and the devices' Uids.
Bytes multipleNet(uint8_t purpose, uint8_t updateType, const std::vector<Bytes>& devices);

// Whether `packet` is the unit's answer `command` with `fields` after the
// Uids. The connection number in the client's Uid is left out.
bool answers(const Bytes& packet, uint8_t command, const Bytes& fields);
// The same as a test for awaitPacket.
PacketWanted answer(uint8_t command, const Bytes& fields);

// A port number as the unit's diagnostics print it: "0xa" for 10.
std::string hexPort(int port);

}  // namespace update_unit

class UpdateTestUnit : public ::testing::Test {
 protected:
  struct Unit {
    const char* timeScale;
    std::vector<uint8_t> debugSwitches;  // turned on
    bool snmp = false;                   // on: the agent's pipe carries events
    bool clientAdmitted = true;          // the client in the cluster list
  };

  explicit UpdateTestUnit(Unit unit) : unit_(std::move(unit)) {}

  // A unit of 16 + 16 ports with kUnitUid as `unit_` says, started, and
  // client_ connected to it.
  void SetUp() override;

  // The next packet that `wanted` takes, the others skipped; empty when
  // none came within timeoutMs.
  Bytes awaitPacket(const update_unit::PacketWanted& wanted, int timeoutMs);
  // Sends `request`, then awaitPacket.
  Bytes askFor(const Bytes& request, const update_unit::PacketWanted& wanted,
               int timeoutMs = ManagementClient::kReplyMs);
  // Writes an uploaded file into the upload folder.
  void storeUpload(const std::string& name, const Bytes& bytes) const;

  std::unique_ptr<MatrixAppProcess> app_;
  std::unique_ptr<ManagementClient> client_;

 private:
  const Unit unit_;
};

}  // namespace e2e
