/*
 * Looks up, orders and measures the firmware files in the upload folder, driven by one table of
 * rows. openFile() is the gate for the sector limit: it opens a file, measures the open descriptor
 * and closes it again when it is too large, and getAvailableFiles() probes each file through it.
 * getFileSectorCount() opens the folder's file directly, so it counts files beyond the limit too.
 * No descriptor stays open except the one openFile() returns.
 */
#include "matrixapp/update/CipPodFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "platform/Env.h"

namespace cip_pod_files {
namespace {

// The last row stands for "no file": getFileEntry() returns it by its index, 3, so a row added
// before it moves that index. Loops over the table skip it by its zero bit.
const CipPodFile kTable[] = {
    {"cipapp", CipPodFiles::kApplication, ScpCode::PROGRAM_INIT, ScpCode::DOWNLOAD, false},
    {"cipboot", CipPodFiles::kBootLoader, ScpCode::PROGRAM_INIT, ScpCode::DOWNLOAD, true},
    {"cipfpga", CipPodFiles::kFpga, ScpCode::PROGRAM_FPGA_INIT, ScpCode::PROGRAM_FPGA, false},
    {"", 0, 0, 0, false},
};

// The order in which the files of a set are sent.
const int32_t kSendOrder[] = {CipPodFiles::kBootLoader, CipPodFiles::kApplication,
                              CipPodFiles::kFpga};

}  // namespace
}  // namespace cip_pod_files

const CipPodFile& CipPodFiles::getFileEntry(int32_t bit) {
  for (const CipPodFile& file : cip_pod_files::kTable) {
    if (file.bit == bit) return file;
  }
  return cip_pod_files::kTable[3];
}

bool CipPodFiles::isValidFileSet(int32_t set) {
  return set == 1 || set == 3 || set == 5 || set == 7;
}

// With left = 5 the calls return 1 (left 4), then 4 (left 0), then 0.
int32_t CipPodFiles::nextFile(int32_t& left) {
  for (int32_t bit : cip_pod_files::kSendOrder) {
    if ((left & bit) == 0) continue;
    left &= ~bit;
    return bit;
  }
  return 0;
}

bool CipPodFiles::sizeOf(int fd, uint64_t& size) {
  struct stat info {};
  // Cleared so that openFile() can tell a failed fstat, which sets errno, from a negative size,
  // which does not and is reported as EIO.
  errno = 0;
  if (platform::env().fstat(fd, info) != 0 || info.st_size < 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

int CipPodFiles::openFile(int32_t bit) const {
  const CipPodFile& file = getFileEntry(bit);
  if (file.bit == 0) {
    errno = ENOENT;
    return -1;
  }
  const int fd = folder_.openFile(file.name);
  if (fd < 0) return -1;
  uint64_t size = 0;
  int error = 0;
  if (!sizeOf(fd, size)) {
    error = errno != 0 ? errno : EIO;
  } else if (sectorsOf(size) > kMaxSectors) {
    error = EFBIG;
  }
  if (error == 0) return fd;
  // close() may change errno, so the reason is stored after it.
  platform::env().close(fd);
  errno = error;
  return -1;
}

int32_t CipPodFiles::getAvailableFiles() const {
  int32_t set = 0;
  for (const CipPodFile& file : cip_pod_files::kTable) {
    if (file.bit == 0) continue;
    const int fd = openFile(file.bit);
    if (fd >= 0) {
      platform::env().close(fd);
      set |= file.bit;
    } else if (errno == EFBIG) {
      // A file that cannot be opened is just left out of the set, but one over the limit voids the
      // whole set.
      DIAG_IF(UPGRADES) << "CipUpdate::getAvailableFiles: too large for a pod: " << file.name;
      return 0;
    }
  }
  return set;
}

uint64_t CipPodFiles::getFileSectorCount(int32_t bit) const {
  const CipPodFile& file = getFileEntry(bit);
  const int fd = file.bit == 0 ? -1 : folder_.openFile(file.name);
  uint64_t size = 0;
  const bool known = fd >= 0 && sizeOf(fd, size);
  // Saved before close() can overwrite it, for the line below.
  const int error = errno;
  if (fd >= 0) platform::env().close(fd);
  if (!known) {
    Diag() << "CipUpdate::getFileSectorCount: " << std::strerror(error) << ", " << folder_.path()
           << "/" << file.name;
    return 0;
  }
  return sectorsOf(size);
}

uint64_t CipPodFiles::getTotalSectorCount() const {
  uint64_t total = 0;
  for (const CipPodFile& file : cip_pod_files::kTable) {
    if (file.bit != 0) total += getFileSectorCount(file.bit);
  }
  return total;
}
