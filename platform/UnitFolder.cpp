/*
 * Makes a simulated unit in a fixed order: folders, then files and FIFOs inside them, then links
 * to programs. Each step reports the first path it could not make, and the next step runs only
 * while that report is empty. Folders and FIFOs that already exist count as made, so a partly
 * built folder can be completed by another call.
 */
#include "platform/UnitFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ImageDevice.h"
#include "platform/UnitConfig.h"

namespace platform {

namespace {

bool makeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// mkdir -p
bool makePath(const std::string& path) {
  // The search starts at 1 to skip the root slash, which would give an empty name. For "/a/b" the
  // loop makes "/a" and the last call makes "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    if (!makeFolder(path.substr(0, slash))) return false;
  return makeFolder(path);
}

}  // namespace

bool UnitFolder::prepare(const std::string& folder, std::string* failed) {
  std::string missing = makePath(folder) ? "" : folder;
  if (missing.empty()) missing = makeFolders(folder);
  if (missing.empty()) missing = makeFiles(folder);
  if (missing.empty()) missing = makeFifos(folder);
  if (!missing.empty()) {
    if (failed) *failed = missing;
    return false;
  }
  linkPrograms(folder);
  return true;
}

std::string UnitFolder::makeFolders(const std::string& folder) {
  // mkdir makes one level at a time, so a parent must stand before its children, as "home" does
  // before "home/adminupgrade_user".
  static const char* const kFolders[] = {
      "dev",       "etc",     "tmp",     "home", "home/adminupgrade_user",
      "usr",       "usr/bin", "bin",     "sbin", "var",
      "var/state", "var/log", "var/run", "proc", "proc/net"};
  for (const char* name : kFolders)
    if (!makeFolder(folder + "/" + name)) return folder + "/" + name;
  return "";
}

std::string UnitFolder::makeFiles(const std::string& folder) {
  if (!UnitConfig(folder + "/unit.conf").createIfMissing()) return folder + "/unit.conf";
  if (!ImageDevice::createBlank(folder + "/dev/i2c1a", kEepromSize)) return folder + "/dev/i2c1a";
  if (!ImageDevice::createBlank(folder + "/dev/fl", kFlashSize)) return folder + "/dev/fl";
  return "";
}

std::string UnitFolder::makeFifos(const std::string& folder) {
  static const char* const kFifos[] = {"serialToMainApp", "serialFromMainApp", "snmpToMainApp",
                                       "snmpFromMainApp"};
  for (const char* name : kFifos) {
    std::string path = folder + "/dev/" + name;
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return path;
  }
  return "";
}

void UnitFolder::linkPrograms(const std::string& folder) {
#ifdef MATRIX_BINARY_DIR
  static const char* const kPrograms[][2] = {{"dirgatec", "dirgate/dirgatec"},
                                             {"dirgated", "dirgate/dirgated"}};
  for (const auto& program : kPrograms) {
    const std::string built = std::string(MATRIX_BINARY_DIR) + "/" + program[1];
    const std::string link = folder + "/usr/bin/" + program[0];
    struct stat st {};
    // lstat sees the link itself, so even a dangling link counts as present and is left alone. A
    // program not built yet is skipped and gets its link at a later prepare().
    if (::lstat(link.c_str(), &st) == 0 || ::access(built.c_str(), X_OK) != 0) continue;
    ::symlink(built.c_str(), link.c_str());  // a unit without them still works
  }
#else
  (void)folder;
#endif
}

}  // namespace platform
