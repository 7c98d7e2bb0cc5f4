/*
 * Simulates the crosspoint matrix in memory, with one entry per user-station input. ioctl() sorts
 * out the request and its record, then hands over to one handler per request. Each handler takes
 * lock_, checks the record, works on inputs_ and logs the outcome; those that change an entry
 * rewrite the state file before they release the lock. A refused record sets errno to EINVAL and
 * leaves the matrix as it was.
 */
#include "platform/CrosspointDevice.h"

#include "platform/StateFile.h"

namespace platform {

CrosspointDevice::CrosspointDevice(LogFile& log, const UnitConfig& config, std::string stateFile)
    : SimDevice("/dev/ms", log),
      stateFile_(std::move(stateFile)),
      inputs_(static_cast<size_t>(config.stationPorts())),
      serverPorts_(config.serverPorts()) {
  std::lock_guard<std::mutex> hold(lock_);
  // Writes the file with all inputs unconnected, so it matches the new matrix before the first
  // request.
  saveLocked();
}

int CrosspointDevice::ioctl(unsigned long request, const IoctlArg& arg) {
  const bool known = request == req::kMsGet || request == req::kMsAdd ||
                     request == req::kMsRemove || request == req::kMsChangePod;
  // Unknown requests are turned away before the argument is read as SwitchSettings.
  if (!known) return unknownRequest(request);
  auto* record = arg.record<SwitchSettings>();
  if (!record) return logged("request " + hexText(request), -1);
  switch (request) {
    case req::kMsGet:
      return get(*record);
    case req::kMsAdd:
      return add(*record);
    case req::kMsRemove:
      return remove(*record);
    // Only kMsChangePod can get here, as the test above let just four requests through.
    default:
      return changePod(*record);
  }
}

bool CrosspointDevice::validInput(int32_t kivSide) const {
  return kivSide >= 0 && static_cast<size_t>(kivSide) < inputs_.size();
}

int CrosspointDevice::get(SwitchSettings& record) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!validInput(record.kivSide)) {
    errno = EINVAL;
    return logged(describe("get", record), -1);
  }
  const Input& input = inputs_[static_cast<size_t>(record.kivSide)];
  // The answer goes into the caller's record. An unconnected input is no error: it yields
  // kNoOutput and kSettingsNone.
  record.cipSide = input.cipSide;
  record.settings = input.settings;
  return logged(describe("get", record), 0);
}

int CrosspointDevice::add(const SwitchSettings& record) {
  std::lock_guard<std::mutex> hold(lock_);
  const bool validOutput = record.cipSide >= 0 && record.cipSide < serverPorts_;
  const bool validSettings =
      record.settings == kSettingsVideo || record.settings == kSettingsVideoAndPod;
  if (!validInput(record.kivSide) || !validOutput || !validSettings) {
    errno = EINVAL;
    return logged(describe("add", record), -1);
  }
  // Replaces whatever fed this input before. Other inputs may use the same output, so that is not
  // checked.
  inputs_[static_cast<size_t>(record.kivSide)] = {record.cipSide, record.settings};
  saveLocked();
  return logged(describe("add", record), 0);
}

int CrosspointDevice::remove(const SwitchSettings& record) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!validInput(record.kivSide)) {
    errno = EINVAL;
    return logged(describe("remove", record), -1);
  }
  // Removing a connection that does not exist succeeds too.
  inputs_[static_cast<size_t>(record.kivSide)] = Input();
  saveLocked();
  return logged(describe("remove", record), 0);
}

int CrosspointDevice::changePod(const SwitchSettings& record) {
  std::lock_guard<std::mutex> hold(lock_);
  const bool validSettings =
      record.settings == kSettingsVideo || record.settings == kSettingsVideoAndPod;
  if (!validInput(record.kivSide) || !validSettings) {
    errno = EINVAL;
    return logged(describe("change pod", record), -1);
  }
  Input& input = inputs_[static_cast<size_t>(record.kivSide)];
  // Giving settings to an unconnected input would make saveLocked() list it as connected, with a
  // server port worked out from kNoOutput. The record's cipSide is logged but not used.
  if (input.settings != kSettingsNone) {
    input.settings = record.settings;
    saveLocked();
  }
  return logged(describe("change pod", record), 0);
}

// The caller must hold lock_, which is not taken again here because std::mutex is not recursive.
void CrosspointDevice::saveLocked() const {
  std::string text;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    const Input& input = inputs_[i];
    // In the file, stations count from 1 and servers from 129: kivSide 2 fed by cipSide 5 with
    // settings 7 gives "3 134 7".
    const int server = input.settings == kSettingsNone ? 0 : 129 + input.cipSide;
    text += std::to_string(i + 1) + " " + std::to_string(server) + " " +
            std::to_string(input.settings) + "\n";
  }
  writeFileAtomically(stateFile_, text);
}

std::string CrosspointDevice::describe(const char* what, const SwitchSettings& record) {
  return std::string(what) + " cipSide=" + std::to_string(record.cipSide) +
         " kivSide=" + std::to_string(record.kivSide) +
         " settings=" + std::to_string(record.settings);
}

}  // namespace platform
