// Test support for the simulated pods: the switch's link master on one
// server port, exchanging packets with the pod there as the switch does.
// Build it after the platform::TestUnit (with its links started) it uses;
// one thread uses it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/link/BDTPMaster.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "sim/SimLinkPeer.h"

namespace sim {

class PodLinkMaster {
 public:
  explicit PodLinkMaster(int port)
      : port_(port), device_("/dev/dlin" + std::to_string(port - kFirstServerPort)) {}
  ~PodLinkMaster() { DeviceComms::install(previousBoards_); }
  PodLinkMaster(const PodLinkMaster&) = delete;
  PodLinkMaster& operator=(const PodLinkMaster&) = delete;

  // Sends `packet` to the pod, then polls it up to `polls` times until a
  // packet comes back; that packet, nothing when none came.
  std::optional<Bytes> exchange(const Bytes& packet, int polls) {
    if (!withDevice([&] {
          return master_.sendAppPacket(
              QueuedMessage(packet.data(), static_cast<int32_t>(packet.size()), port_), port_);
        }))
      return std::nullopt;
    for (int poll = 0; poll < polls; ++poll) {
      const bool answered = withDevice([&] {
        master_.sendQuery(port_);
        return master_.answeredWithPacket();
      });
      if (answered) {
        std::unique_ptr<QueuedMessage> answer = queue_.get();
        return Bytes(answer->bytes.get(), answer->bytes.get() + answer->size);
      }
    }
    return std::nullopt;
  }

 private:
  // Runs `exchange` with the port's device open; false when it cannot be
  // opened.
  template <class Exchange>
  bool withDevice(Exchange exchange) {
    if (!master_.openDevice(device_, BDTPMaster::kReadTimeout, BDTPMaster::kWriteTimeout, 0))
      return false;
    const bool done = exchange();
    master_.closeDevice();
    return done;
  }

  const int port_;
  const std::string device_;
  DeviceComms boards_;  // the board lock the device is opened under, installed meanwhile
  DeviceComms* const previousBoards_ = DeviceComms::install(&boards_);
  ControllerQueue queue_{16};
  EepromHandler eeprom_;  // counts the link failures, as the switch's does
  BDTPMaster master_{16, queue_, eeprom_};
};

}  // namespace sim
