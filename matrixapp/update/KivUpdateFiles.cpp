/*
 * Maps file bits to names, presence, paths and sizes, with kSendingOrder as the one list that the
 * presence scan, the block total and nextFile() walk. A caller takes getAvailableFiles(), tests it
 * with isValidFileSet(), then draws bits with nextFile() until it returns 0.
 */
#include "matrixapp/update/KivUpdateFiles.h"

#include <sys/stat.h>

#include "platform/Env.h"

namespace kiv_update_files {

constexpr uint32_t kSendingOrder[] = {KivUpdateFiles::kBootLoader, KivUpdateFiles::kApplication,
                                      KivUpdateFiles::kImage};

}  // namespace kiv_update_files

const char* KivUpdateFiles::fileName(uint32_t bit) {
  switch (bit) {
    case kApplication:
      return "kivapp";
    case kBootLoader:
      return "kivboot";
    case kImage:
      return "KIV.IMG";
    default:
      return nullptr;
  }
}

uint32_t KivUpdateFiles::getAvailableFiles() const {
  uint32_t fileSet = 0;
  for (uint32_t bit : kiv_update_files::kSendingOrder)
    if (folder_.fileExists(fileName(bit))) fileSet |= bit;
  return fileSet;
}

bool KivUpdateFiles::isValidFileSet(uint32_t fileSet) {
  // Compares the whole set: 5, the image with the application, is refused although it contains 4.
  return fileSet == (kApplication | kBootLoader) || fileSet == kImage;
}

// Bits outside the list stay in filesLeft while the answer is 0, so a caller must loop on the
// returned bit, not on filesLeft.
uint32_t KivUpdateFiles::nextFile(uint32_t& filesLeft) {
  for (uint32_t bit : kiv_update_files::kSendingOrder) {
    if ((filesLeft & bit) == 0) continue;
    filesLeft &= ~bit;
    return bit;
  }
  return 0;
}

std::string KivUpdateFiles::getFilePath(uint32_t bit) const {
  const char* name = fileName(bit);
  return name ? folder_.path() + "/" + name : std::string();
}

int KivUpdateFiles::getFileBlockCount(uint32_t bit) const {
  const char* name = fileName(bit);
  if (!name) return 0;
  platform::Env& env = platform::env();
  const int fd = folder_.openFile(name);
  if (fd < 0) return 0;
  struct stat info {};
  // Kept in a flag so that the descriptor is closed whichever way fstat went.
  const bool known = env.fstat(fd, info) == 0;
  env.close(fd);
  // 129 bytes give (129 + 127) / 128 = 2 blocks.
  return known ? static_cast<int>((info.st_size + kBlockSize - 1) / kBlockSize) : 0;
}

int KivUpdateFiles::getTotalBlockCount() const {
  int total = 0;
  for (uint32_t bit : kiv_update_files::kSendingOrder) total += getFileBlockCount(bit);
  return total;
}

std::string KivUpdateFiles::deviceName(int port) { return "/dev/dlout" + std::to_string(port - 1); }
