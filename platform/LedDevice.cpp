/*
 * Collects LED values in a buffer and publishes them to a state file on commit. Set and clear
 * change only the buffer, so neither shows until the next commit. One mutex covers the buffer and
 * the last published copy, which lets commit compare and write a consistent set.
 */
#include "platform/LedDevice.h"

#include "platform/StateFile.h"

namespace platform {

namespace {
constexpr int32_t kFirstServerLed = 16;
}

LedDevice::LedDevice(LogFile& log, const UnitConfig& config, std::string stateFile)
    : SimDevice("/dev/led", log), stateFile_(std::move(stateFile)) {
  const int32_t servers = config.serverPorts();
  // The power LED has the highest index, so it also fixes the buffer size: with 8 server ports it
  // is 16 + 8 = 24, and the buffer holds 25 values, 0 to 24.
  const int32_t power = kFirstServerLed + servers;
  layout_ = {0, power, kFirstServerLed, servers, 0, config.stationPorts(), power};
  buffer_.assign(static_cast<size_t>(power) + 1, 0);
}

int LedDevice::ioctl(unsigned long request, const IoctlArg& arg) {
  switch (request) {
    case req::kLedGetBoardInfo:
      return boardInfo(arg);
    case req::kLedSetBuffer:
      return setBuffer(arg);
    case req::kLedCommit:
      return commit();
    case req::kLedClear:
      return clear();
    default:
      return unknownRequest(request);
  }
}

int LedDevice::boardInfo(const IoctlArg& arg) {
  auto* info = arg.record<LedBoardInfo>();
  if (!info) return logged("get board info", -1);
  *info = layout_;
  return logged("get board info", 0);
}

int LedDevice::setBuffer(const IoctlArg& arg) {
  const auto* write = arg.record<LedWrite>();
  if (!write) return logged("set", -1);
  const std::string what =
      "set index=" + std::to_string(write->index) + " value=" + std::to_string(write->value);
  std::lock_guard<std::mutex> hold(lock_);
  if (write->index >= buffer_.size()) {
    errno = EINVAL;
    return logged(what, -1);
  }
  buffer_[write->index] = write->value;
  return logged(what, 0);
}

// The port scanner commits on every pass: an unchanged buffer costs a
// comparison only.
int LedDevice::commit() {
  std::lock_guard<std::mutex> hold(lock_);
  // Before the first success committed_ is empty and equals no buffer, so the first commit is
  // written even when all values are zero.
  if (committed_ == buffer_) return 0;
  std::string text;
  for (size_t i = 0; i < buffer_.size(); ++i)
    text += std::to_string(i) + " " + std::to_string(buffer_[i]) + "\n";
  if (!writeFileAtomically(stateFile_, text)) {
    errno = EIO;
    return logged("commit", -1);
  }
  // Recorded only after the write succeeded, so a failed commit is tried again by the next one.
  committed_ = buffer_;
  return logged("commit", 0);
}

int LedDevice::clear() {
  std::lock_guard<std::mutex> hold(lock_);
  buffer_.assign(buffer_.size(), 0);
  return logged("clear", 0);
}

}  // namespace platform
