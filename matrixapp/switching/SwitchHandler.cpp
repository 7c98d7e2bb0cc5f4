/*
 * Connects, disconnects and queries user inputs on the crosspoint matrix by passing small settings
 * records to the driver through ioctl. The public calls build a record, open the driver, send the
 * request and close again. The descriptor lives in fd_ for the length of one operation, so
 * operations on the object must not nest or overlap. A failed open comes back as false or as a
 * status with ok unset, except from clearInput, which returns nothing. Matrix() prints records for
 * diagnosis.
 */
#include "matrixapp/switching/SwitchHandler.h"

#include <fcntl.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/DeviceComms.h"
#include "platform/Env.h"

namespace {

using platform::kNoOutput;
using platform::kSettingsNone;
using platform::kSettingsVideo;
using platform::kSettingsVideoAndPod;
namespace req = platform::req;

const char* const kMsDevice = "/dev/ms";

void systemError(const char* message, int err) {
  if (Debug::on(CRITICAL_ERRORS)) std::fprintf(stderr, "%s: %s\n", message, std::strerror(err));
}

// User ports count from 1 but kivSide counts from 0, so port 1 becomes side 0; cipSide must
// already be converted by the caller.
SwitchSettings record(int cipSide, int kivPort, int settings) {
  return SwitchSettings{cipSide, kivPort - 1, settings};
}

int podSettings(bool withPod) { return withPod ? kSettingsVideoAndPod : kSettingsVideo; }

}  // namespace

SwitchHandler& SwitchHandler::instance() {
  return Installed<SwitchHandler>::getOrDie("SwitchHandler");
}

SwitchHandler* SwitchHandler::install(SwitchHandler* object) {
  return Installed<SwitchHandler>::exchange(object);
}

bool SwitchHandler::openMsDriver() {
  fd_ = DeviceComms::instance().msOpen(kMsDevice, O_RDONLY);
  if (fd_ < 0) systemError(" SwitchHandler::openMsDriver() - dopen", errno);
  return fd_ >= 0;
}

void SwitchHandler::closeMsDriver() {
  DeviceComms::instance().msClose(fd_);
  fd_ = -1;
}

// The driver gets the caller's own record by address, which is how a get request hands back
// cipSide and settings. errno is read straight after the failed ioctl, before another call can
// change it.
bool SwitchHandler::request(unsigned long code, SwitchSettings& settings, const char* failure) {
  if (platform::env().ioctl(fd_, code, &settings) != -1) return true;
  systemError(failure, errno);
  return false;
}

SwitchStatus SwitchHandler::getSwitchStatus(int kivPort) {
  SwitchStatus status;
  SwitchSettings settings = record(0, kivPort, 0);
  if (!openMsDriver()) return status;
  status.ok =
      request(req::kMsGet, settings, " SwitchHandler::getSwitchStatus error getting settings");
  status.hasPod = status.ok && settings.settings != kSettingsVideo;
  // cipPort stays 0 unless the input is connected. Adding kFirstServerPort undoes the subtraction
  // made in addSwitch, so an input added to 131 reads back as 131.
  if (status.ok && settings.settings != kSettingsNone && settings.cipSide != kNoOutput)
    status.cipPort = settings.cipSide + kFirstServerPort;
  if (Debug::on(ROUTES) && (!status.ok || settings.settings == kSettingsVideo)) Matrix(settings);
  closeMsDriver();
  return status;
}

bool SwitchHandler::removeSwitch(int kivPort) {
  SwitchSettings settings = record(kNoOutput, kivPort, kSettingsNone);
  bool ok = false;
  if (openMsDriver()) {
    ok = request(req::kMsRemove, settings, " SwitchHandler::removeSwitch ");
    if (Debug::on(ROUTES)) Matrix(settings);
    closeMsDriver();
  }
  // Placed outside the open check so that the entry goes even when the driver fails; the return
  // value reflects the driver alone.
  DynamicDB::instance().removeSwitch(kivPort);
  return ok;
}

bool SwitchHandler::changePodStatus(int kivPort, bool give) {
  SwitchSettings settings = record(kNoOutput, kivPort, podSettings(give));
  if (!openMsDriver()) return false;
  bool ok =
      request(req::kMsChangePod, settings, " SwitchHandler::changePodStatus Error settings now ");
  if (Debug::on(ROUTES)) Matrix(settings);
  closeMsDriver();
  return ok;
}

// Only the driver learns of the connection: DynamicDB's switch table is not updated here, so a
// caller that relies on it must add the entry itself.
bool SwitchHandler::addSwitch(int kivPort, int cipPort, bool withPod) {
  SwitchSettings settings = record(cipPort - kFirstServerPort, kivPort, podSettings(withPod));
  if (!openMsDriver()) return false;
  bool ok = request(req::kMsAdd, settings, " SwitchHandler::addSwitch using settings");
  if (Debug::on(ROUTES)) Matrix(settings);
  closeMsDriver();
  return ok;
}

bool SwitchHandler::swapPod(int fromKivPort, int toKivPort) {
  SwitchSettings from = record(kNoOutput, fromKivPort, kSettingsVideo);
  SwitchSettings to = record(kNoOutput, toKivPort, kSettingsVideoAndPod);
  if (!openMsDriver()) return false;
  bool ok = request(req::kMsChangePod, from, "SwitchHandler::swapPod Error problem with from port");
  // The request stands left of && so that it is sent even after a failed first one; with the
  // operands reversed, short-circuiting would skip it.
  ok = request(req::kMsChangePod, to, "SwitchHandler::swapPod Error problem with to port") && ok;
  if (!ok && Debug::on(ROUTES)) {
    Matrix(from);
    Matrix(to);
  }
  closeMsDriver();
  return ok;
}

bool SwitchHandler::swapSwitch(int kivPort, bool removeFirst, int cipPort, bool withPod) {
  SwitchSettings removal = record(kNoOutput, kivPort, kSettingsNone);
  SwitchSettings addition = record(cipPort - kFirstServerPort, kivPort, podSettings(withPod));
  if (!openMsDriver()) return false;
  bool ok = true;
  if (removeFirst)
    ok = request(req::kMsRemove, removal, " SwitchHandler::swapSwitch using from settings");
  ok = request(req::kMsAdd, addition, " SwitchHandler::swapSwitch using to settings") && ok;
  if (!ok && Debug::on(ROUTES)) {
    Matrix(removal);
    Matrix(addition);
  }
  closeMsDriver();
  return ok;
}

void SwitchHandler::clearInput(int index) {
  // Bypasses record() because index is already 0-based; going through it would subtract 1 again
  // and clear the neighbouring input.
  SwitchSettings settings{kNoOutput, index, kSettingsNone};
  if (!openMsDriver()) return;
  request(req::kMsRemove, settings, " SwitchHandler::removeSwitch ");
  closeMsDriver();
}

SwitchStatus SwitchHandler::dumpInport(int kivPort) {
  SwitchStatus status;
  SwitchSettings settings = record(0, kivPort, 0);
  if (!openMsDriver()) return status;
  // Here ok is set once the driver is open, and hasPod tells whether the get request succeeded,
  // not what the settings hold.
  status.ok = true;
  status.hasPod = platform::env().ioctl(fd_, req::kMsGet, &settings) == 0;
  if (status.hasPod) {
    Matrix(settings);
  } else {
    Diag() << " SwitchHandler:: inport 0x" << std::hex << kivPort << " not used";
  }
  closeMsDriver();
  return status;
}

void SwitchHandler::Matrix(const SwitchSettings& s) const {
  timeval now{};
  gettimeofday(&now, nullptr);
  Diag line;
  line << " Time [" << now.tv_sec << "." << now.tv_usec << "]s SwitchHandler::Matrix KivSide 0x"
       << std::hex << (s.kivSide + 1);
  // A removed record has no output to show, so the line ends after the user port.
  if (s.settings == kSettingsNone) {
    line << " Removed ";
    return;
  }
  int cipPort = s.cipSide + kFirstServerPort;
  line << "<-->0x";
  // The lower bound is tested first, so DynamicDB is consulted only for ports from
  // kFirstServerPort up; a port outside the range prints as N/A.
  if (cipPort >= kFirstServerPort &&
      cipPort <= kFirstServerPort + DynamicDB::instance().numCipPorts()) {
    line << cipPort;
  } else {
    line << "N/A";
  }
  line << " CipSide  Settings now"
       << (s.settings == kSettingsVideoAndPod ? " [Video] [Pod] "
           : s.settings == kSettingsVideo     ? " [Video] "
                                              : " [None] ");
}
