/*
 * Moves byte ranges to and from a flash device through one descriptor, fd_, which the private
 * steps share under lock_. Reads and writes both go through transfer, which runs open, seek and
 * the data step in that order and stops at the first failure. Erasing has no device operation of
 * its own: it sends a buffer of 0xFF bytes through write piece by piece. The lock is therefore
 * taken anew for each piece, and another thread's access can fall between two of them.
 */
#include "matrixapp/db/FlashHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "platform/Env.h"

namespace {
const char* const kFlashDevice = "/dev/fl";
}

FlashHandler& FlashHandler::instance() { return Installed<FlashHandler>::getOrDie("FlashHandler"); }

FlashHandler* FlashHandler::install(FlashHandler* object) {
  return Installed<FlashHandler>::exchange(object);
}

bool FlashHandler::write(uint32_t offset, const uint8_t* buffer, size_t length) {
  return transfer(offset, nullptr, buffer, length);
}

bool FlashHandler::read(uint32_t offset, uint8_t* buffer, size_t length) {
  return transfer(offset, buffer, nullptr, length);
}

// One open-seek-transfer-close sequence under the lock; every step closes
// the device itself when it fails, so it is always closed afterwards.
bool FlashHandler::transfer(uint32_t offset, uint8_t* readInto, const uint8_t* writeFrom,
                            size_t length) {
  if (!lock_.acquireLock()) return false;
  // The direction follows from which pointer is set, so write needs a non-null buffer even for a
  // length of zero; a null one would take the read path.
  const bool forWriting = writeFrom != nullptr;
  bool ok = openFlash(forWriting) && lseekFlash(offset) &&
            (forWriting ? writeFlash(writeFrom, length) : readFlash(readInto, length));
  lock_.releaseLock();
  return ok;
}

bool FlashHandler::openFlash(bool forWriting) {
  fd_ = platform::env().open(kFlashDevice, forWriting ? O_WRONLY : O_RDWR);
  if (fd_ < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "FlashHandler::openFlash() - failed " << std::strerror(errno);
    return false;
  }
  return true;
}

bool FlashHandler::closeFlash() {
  if (fd_ < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "FlashHandler::closeFlash() - error not open";
    return false;
  }
  platform::env().close(fd_);
  // With fd_ back at -1, a second close ends in the branch above instead of closing a number that
  // may by then belong to another open file.
  fd_ = -1;
  return true;
}

bool FlashHandler::lseekFlash(uint32_t offset) {
  if (platform::env().lseek(fd_, static_cast<off_t>(offset), SEEK_SET) !=
      static_cast<off_t>(offset)) {
    DIAG_IF(CRITICAL_ERRORS) << "FlashHandler::lseekFlash() - failed " << std::strerror(errno);
    // The chain in transfer stops here, so the data step that otherwise closes the device is not
    // reached.
    closeFlash();
    return false;
  }
  return true;
}

bool FlashHandler::writeFlash(const uint8_t* buffer, size_t length) {
  ssize_t written = platform::env().write(fd_, buffer, length);
  // closeFlash can change errno and resets fd_, so both are saved for the message below.
  int savedErrno = errno;
  int fd = fd_;
  closeFlash();
  if (written != static_cast<ssize_t>(length)) {
    DIAG_IF(CRITICAL_ERRORS) << "FlashHandler::writeFlash() - failed "
                             << (written < 0 ? std::strerror(savedErrno) : "short write")
                             << " Using fd " << fd << " buffer at "
                             << static_cast<const void*>(buffer) << " size " << length;
    return false;
  }
  return true;
}

bool FlashHandler::readFlash(uint8_t* buffer, size_t length) {
  ssize_t got = platform::env().read(fd_, buffer, length);
  int savedErrno = errno;
  closeFlash();
  if (got != static_cast<ssize_t>(length)) {
    DIAG_IF(CRITICAL_ERRORS) << "FlashHandler::readFlash() - failed "
                             << (got < 0 ? std::strerror(savedErrno) : "short read");
    return false;
  }
  return true;
}

bool FlashHandler::eraseFlash(uint32_t start, uint32_t end) {
  // end is exclusive, so AREA_END itself is accepted. A start above end has to be refused before
  // the subtraction below, which would wrap around.
  if (start < AREA_START || end > AREA_END || start > end) {
    DIAG_IF(CRITICAL_ERRORS) << "FlashHandler::eraseFlash() - Erase is out of bounds start 0x"
                             << std::hex << start << " end 0x" << end;
    return false;
  }
  const uint32_t size = end - start;
  DIAG_IF(STATIC_DATABASE) << "FlashHandler::eraseFlash() - Amount to be erased 0x" << std::hex
                           << size;
  const uint32_t pieces = size / ERASE_PIECE;
  // One full piece serves every write, since the left-over is smaller than ERASE_PIECE.
  const uint32_t bufferSize = pieces > 0 ? ERASE_PIECE : size;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferSize]);
  if (!buffer) {
    DIAG_IF(CRITICAL_ERRORS) << "FlashHandler::eraseFlash() - Error can't allocate 0x40000 buffer ";
    return false;
  }
  std::memset(buffer.get(), 0xFF, bufferSize);

  if (pieces == 0) {
    DIAG_IF(STATIC_DATABASE) << "FlashHandler::eraseFlash() - Erasing 0x" << std::hex << size
                             << " Buffer at 0x" << start;
    return write(start, buffer.get(), size);
  }
  bool ok = true;
  // For 0x600001 to 0x640010 the size is 0x4000F: one piece at 0x600001 and 0x0F bytes left over
  // at 0x640001.
  const uint32_t leftOverStart = start + pieces * ERASE_PIECE;
  if (leftOverStart != end) {
    DIAG_IF(STATIC_DATABASE) << "FlashHandler::eraseFlash() - Erasing 0x" << std::hex
                             << (end - leftOverStart) << " leftOver at 0x" << leftOverStart;
    ok = write(leftOverStart, buffer.get(), end - leftOverStart);
  }
  // The test comes before the decrement, so the unsigned index runs from pieces - 1 down to 0
  // without wrapping.
  for (uint32_t i = pieces; i-- > 0;) {
    const uint32_t at = start + i * ERASE_PIECE;
    DIAG_IF(STATIC_DATABASE) << "FlashHandler::eraseFlash() - Erasing Sector " << i << " at 0x"
                             << std::hex << at;
    // A failed piece does not stop the loop, but ok stays false from then on.
    if (!write(at, buffer.get(), ERASE_PIECE)) ok = false;
  }
  return ok;
}
