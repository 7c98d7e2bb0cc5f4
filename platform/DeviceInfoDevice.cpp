/*
 * Answers the requests of "/dev/di". ioctl picks a handler by request code, and each handler takes
 * its typed record from the argument before it does anything else. The device record is built from
 * the unit's settings alone. A bitmap comes from the script when that has a reading for the side,
 * otherwise from the links, which both bitmap handlers start on demand. Both also share changed,
 * which decides whether a successful read is logged.
 */
#include "platform/DeviceInfoDevice.h"

#include "platform/DeviceRequests.h"

namespace platform {

namespace {
constexpr uint32_t kDefaultFpgaRevision = 0x0100;
}

DeviceInfoDevice::DeviceInfoDevice(LogFile& log, const UnitConfig& config, DataLinks& links,
                                   DeviceInfoScript& script)
    : SimDevice("/dev/di", log), config_(config), links_(links), script_(script) {}

int DeviceInfoDevice::ioctl(unsigned long request, const IoctlArg& arg) {
  switch (request) {
    case req::kDiGetDeviceInfo:
      return deviceInfo(arg);
    case req::kDiGetServerBitmap:
      return serverBitmap(arg);
    case req::kDiGetStationBitmap:
      return stationBitmap(arg);
    default:
      return unknownRequest(request);
  }
}

int DeviceInfoDevice::deviceInfo(const IoctlArg& arg) {
  auto* info = arg.record<DeviceInfo>();
  if (!info) return logged("get device info", -1);
  // The fallback applies when the unit's settings lack the key, so a unit that names no revisions
  // still fills all six words.
  const auto word = [this](const char* key, uint32_t fallback) {
    return static_cast<uint32_t>(config_.getInt(key, fallback));
  };
  info->cipSidePorts = static_cast<uint32_t>(config_.serverPorts());
  info->kivSidePorts = static_cast<uint32_t>(config_.stationPorts());
  // The two boards share this word: 0x00020001 means main board 1 and extension board 2.
  info->boardRevisions = word("board_rev", 1);
  info->syncMuxFpgaRevision = word("sync_mux_fpga_rev", kDefaultFpgaRevision);
  info->dataMuxFpgaRevision = word("data_mux_fpga_rev", kDefaultFpgaRevision);
  info->dataLinkFpgaRevision = word("data_link_fpga_rev", kDefaultFpgaRevision);
  return logged("get device info server=" + std::to_string(info->cipSidePorts) +
                    " station=" + std::to_string(info->kivSidePorts),
                0);
}

int DeviceInfoDevice::serverBitmap(const IoctlArg& arg) {
  auto* words = arg.record<uint32_t>();
  if (!words) return logged("get server bitmap", -1);
  startLinks();
  // Asking the script uses up a reading, so this comes after the null check: a request without a
  // record costs the test nothing.
  const std::optional<DeviceInfoScript::Reading> scripted = script_.nextServerReading();
  // A failure returns before the caller's words and the last reading are touched, so the next good
  // bitmap is still compared with the last good one.
  if (scripted && scripted->fails) {
    errno = EIO;
    return logged("get server bitmap (scripted failure)", -1);
  }
  const uint64_t bits = scripted ? scripted->bitmap : links_.serverBitmap();
  // The high word goes first whatever the byte order of the machine: 0x8000000000000003 becomes
  // 0x80000000, then 0x00000003.
  words[0] = static_cast<uint32_t>(bits >> 32);
  words[1] = static_cast<uint32_t>(bits);
  if (!changed(lastServerBitmap_, bits)) return 0;
  return logged("get server bitmap " + hexText(words[0]) + " " + hexText(words[1]), 0);
}

int DeviceInfoDevice::stationBitmap(const IoctlArg& arg) {
  auto* word = arg.record<uint16_t>();
  if (!word) return logged("get station bitmap", -1);
  startLinks();
  const std::optional<DeviceInfoScript::Reading> scripted = script_.nextStationReading();
  if (scripted && scripted->fails) {
    errno = EIO;
    return logged("get station bitmap (scripted failure)", -1);
  }
  *word = scripted ? static_cast<uint16_t>(scripted->bitmap) : links_.stationBitmap();
  if (!changed(lastStationBitmap_, *word)) return 0;
  return logged("get station bitmap " + hexText(*word), 0);
}

// Comparing and storing happen under one lock, so two threads that read the same new bitmap log it
// once. An empty `last` equals no value, which makes a first reading of 0 count as a change.
bool DeviceInfoDevice::changed(std::optional<uint64_t>& last, uint64_t now) {
  std::lock_guard<std::mutex> hold(lock_);
  if (last == now) return false;
  last = now;
  return true;
}

void DeviceInfoDevice::startLinks() {
  // The station count goes first here, the server count second.
  if (!links_.started()) links_.start(config_.stationPorts(), config_.serverPorts());
}

}  // namespace platform
