/*
 * Reads the driver's connection bitmaps for the two sides and answers whether one server port has
 * a device. isConnected filters the port number, then calls getCipSideDeviceInfo, which repeats
 * readServerOnce until two attempts agree; the user side is read with one request. The requests
 * share driverLock_, taken per request rather than per reading, so other threads can get in
 * between attempts. Callers' output values are written only on success.
 */
#include "matrixapp/link/PortConnectivity.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/DiInterface.h"
#include "platform/DeviceRequests.h"
#include "platform/Env.h"

namespace port_connectivity {

const char* const kDiDevice = "/dev/di";

void critical(const char* text) { DIAG_IF(CRITICAL_ERRORS) << text; }

// `prefix`, ": " and the system's text for `error`.
void systemError(const char* prefix, int error) {
  DIAG_IF(CRITICAL_ERRORS) << prefix << ": " << std::strerror(error);
}

}  // namespace port_connectivity

PortConnectivity& PortConnectivity::instance() {
  return Installed<PortConnectivity>::getOrDie("PortConnectivity");
}

PortConnectivity* PortConnectivity::install(PortConnectivity* object) {
  return Installed<PortConnectivity>::exchange(object);
}

// Bit 0 is printed first, so bitmap 0x5 with 4 ports gives "result 1010". The bound of 64 keeps
// the shift within the width of the bitmap.
std::string PortConnectivity::bitmapText(uint64_t bitmap, int ports) {
  std::string text = "result ";
  for (int i = 0; i < ports && i < 64; ++i) text += (bitmap >> i) & 1 ? '1' : '0';
  return text;
}

PortConnectivity::Attempt PortConnectivity::readServerOnce(uint64_t& slot) {
  ScopedLock hold(driverLock_);
  DiInterface& di = DiInterface::instance();
  int fd = di.diopen(port_connectivity::kDiDevice, O_WRONLY);
  if (fd < 0) {
    port_connectivity::systemError(" PortScanner::getCipSideDeviceInfo() - di_open failed", errno);
    return Attempt::FAILED;
  }
  uint32_t words[2] = {0, 0};  // high word first
  int result = platform::env().ioctl(fd, platform::req::kDiGetServerBitmap, words);
  // errno is saved before diclose, which may overwrite it before the error is reported.
  const int error = errno;
  di.diclose(fd);
  if (result < 0) {
    port_connectivity::systemError(" PortScanner::getCipSideDeviceInfo() - ioctl error ", error);
    return Attempt::FAILED;
  }
  // The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // Words {0x80000000, 0} give bit 63, port 192.
  slot = (uint64_t{words[0]} << 32) | words[1];
  return Attempt::READ;
}

// Two slots: a reading is taken once two attempts in a row agree, so a
// first reading of 0 (slot 1 still holds its 0) needs no second attempt.
// After a disagreement the next attempt goes into slot 0 again and is
// compared with the one before it.
bool PortConnectivity::getCipSideDeviceInfo(uint64_t& bitmap) {
  uint64_t slots[2] = {0, 0};
  int index = 0;
  for (int attempt = 0; attempt < kMaxServerAttempts; ++attempt) {
    if (index > 1) {
      port_connectivity::critical(
          "PortScanner::getCipSideDeviceInfo - Invalid Connectivity Reported! Trying Again...");
      index = 0;
    }
    // With readings 1, 3, 3 the slots go {1, 0}, {1, 3}, {3, 3}, and the third attempt succeeds.
    // Slot 1 is kept when index returns to 0, so neighbouring attempts are still compared.
    const Attempt result = readServerOnce(slots[index]);
    // The pause comes after readServerOnce has released the driver lock, so it does not hold up
    // other readers.
    platform::env().sleepMs(kAttemptPauseMs);
    if (result == Attempt::FAILED) return false;
    ++index;
    if (slots[0] == slots[1]) {
      bitmap = slots[0];
      return true;
    }
  }
  port_connectivity::critical(
      "PortScanner::getCipSideDeviceInfo - Invalid Connectivity Reported! Giving up");
  return false;
}

bool PortConnectivity::getKivSideDeviceInfo(uint16_t& bitmap) {
  ScopedLock hold(driverLock_);
  DiInterface& di = DiInterface::instance();
  int fd = di.diopen(port_connectivity::kDiDevice, O_WRONLY);
  if (fd < 0) {
    port_connectivity::systemError(" PortScanner::getKivSideDeviceInfo() - di_open failed", errno);
    return false;
  }
  uint16_t word = 0;
  int result = platform::env().ioctl(fd, platform::req::kDiGetStationBitmap, &word);
  const int error = errno;
  di.diclose(fd);
  if (result < 0) {
    port_connectivity::systemError(" PortScanner::getKivSideDeviceInfo() - ioctl error ", error);
    return false;
  }
  bitmap = word;
  return true;
}

bool PortConnectivity::isConnected(PortNumber port) {
  DynamicDB& db = DynamicDB::instance();
  // Other port numbers are turned away before any request to the driver, and before the
  // subtraction below, which is meant for server ports only.
  if (!db.isCipSidePort(port)) return false;
  uint64_t bitmap = 0;
  if (!getCipSideDeviceInfo(bitmap)) {
    port_connectivity::critical("PortScanner::isConnected() - can't get result ");
    return false;
  }
  // Port 132 tests bit 3, so a bitmap of 0x8 means connected.
  bool connected = (bitmap >> (port - kFirstServerPort)) & 1;
  if (!connected)
    DIAG_IF(DISCOVERY) << "PortScanner::isConnected() - Port 0x" << std::hex << port << " Lost "
                       << bitmapText(bitmap, db.numCipPorts());
  return connected;
}
