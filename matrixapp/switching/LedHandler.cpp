/*
 * Drives a board's LEDs through ioctl calls on a single device descriptor held for the object's
 * lifetime. Construction opens the device and reads the board layout, and that layout later turns
 * port numbers into LED indexes. The setters write single entries into a buffer, and commit() is
 * the separate step that sends it to the board, so a caller can group several changes before one
 * commit.
 */
#include "matrixapp/switching/LedHandler.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/PortNumbers.h"
#include "platform/Env.h"

namespace {

const char* const kLedDevice = "/dev/led";

// The system's error print: "prefix: error text".
void reportError(const char* prefix, int err) {
  DIAG_IF(CRITICAL_ERRORS) << prefix << ": " << std::strerror(err);
}

}  // namespace

LedHandler& LedHandler::instance() { return Installed<LedHandler>::getOrDie("LedHandler"); }

LedHandler* LedHandler::install(LedHandler* object) {
  return Installed<LedHandler>::exchange(object);
}

LedHandler::LedHandler() { init(); }

LedHandler::~LedHandler() {
  if (fd_ >= 0) platform::env().close(fd_);
}

void LedHandler::init() {
  // When the open fails, the layout query is skipped and fd_ stays negative, which the destructor
  // checks before closing.
  if (!open(0)) return;
  infoResult_ = platform::env().ioctl(fd_, platform::req::kLedGetBoardInfo, &info_);
  if (infoResult_ < 0) {
    // Saved first because the logging below may itself change errno.
    int err = errno;
    DIAG_IF(CRITICAL_ERRORS) << "LedHandler::init() -  Error with reading Led Board Info ";
    reportError("LedHandler::init() - ioctl", err);
    // Discards whatever the failed ioctl may have written, so later index arithmetic never uses a
    // half-filled layout. The descriptor stays open.
    info_ = platform::LedBoardInfo{};
    return;
  }
  DIAG_IF(INITIALIZATION) << "LedHandler::init() - Led Board Info "
                          << "minIndex[" << info_.minIndex << "] maxIndex[" << info_.maxIndex
                          << "] firstCip [" << info_.firstCip << "] num Cip [" << info_.numCip
                          << "] firstKiv [" << info_.firstKiv << "] num Kiv [" << info_.numKiv
                          << "] power [" << info_.power << "] fd [" << std::hex << fd_ << "]";
}

bool LedHandler::open(int writeFlag) {
  fd_ = platform::env().open(kLedDevice, writeFlag ? O_WRONLY : O_RDONLY);
  if (fd_ < 0) reportError("LedHandler::open()", errno);
  return fd_ >= 0;
}

bool LedHandler::setBuffer(uint32_t index, uint32_t value) {
  platform::LedWrite record{index, value};
  if (platform::env().ioctl(fd_, platform::req::kLedSetBuffer, &record) >= 0) return true;
  int err = errno;
  DIAG_IF(CRITICAL_ERRORS) << " LedHandler::setBuffer() - Error using " << index;
  reportError(" LedHandler::setBuffer() - ioctl", err);
  return false;
}

bool LedHandler::commit() {
  if (platform::env().ioctl(fd_, platform::req::kLedCommit, nullptr) >= 0) return true;
  int err = errno;
  DIAG_IF(CRITICAL_ERRORS) << " LedHandler::commit() - Error sending to Led board";
  reportError(" LedHandler::commit() - ioctl", err);
  return false;
}

bool LedHandler::clearLeds() {
  if (platform::env().ioctl(fd_, platform::req::kLedClear, nullptr) >= 0) return true;
  int err = errno;
  DIAG_IF(CRITICAL_ERRORS) << " LedHandler::clearLeds() - Error clearing Led buffer";
  reportError(" LedHandler::clearLeds() - ioctl", err);
  return false;
}

bool LedHandler::setPortLed(int port, bool on) {
  // Ports below kFirstServerPort count from 1, hence the extra subtraction: with firstKiv 10, port
  // 3 gives index 12. Port kFirstServerPort itself lands exactly on firstCip.
  int index = port < kFirstServerPort ? info_.firstKiv + port - 1
                                      : info_.firstCip + port - kFirstServerPort;
  return setBuffer(static_cast<uint32_t>(index), on ? LED_ON : LED_OFF);
}

bool LedHandler::setPowerLed(bool on) {
  return setBuffer(static_cast<uint32_t>(info_.power), on ? POWER_ON : POWER_OFF);
}

// Blocks the calling thread for the whole lit period. Individual write failures don't stop the
// test, and the result reflects only the final commit.
bool LedHandler::lampTest(unsigned seconds) {
  for (int i = 0; i < info_.numCip; ++i)
    setBuffer(static_cast<uint32_t>(info_.firstCip + i), LED_ON);
  for (int i = 0; i < info_.numKiv; ++i)
    setBuffer(static_cast<uint32_t>(info_.firstKiv + i), LED_ON);
  commit();
  // The ull suffix widens the product, so 5,000,000 seconds doesn't wrap at 32 bits.
  platform::env().sleepMs(seconds * 1000ull);
  // Clearing affects the buffer, so a second commit is needed to turn the lamps off.
  clearLeds();
  return commit();
}
