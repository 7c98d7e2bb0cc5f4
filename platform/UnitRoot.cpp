/*
 * Translates unit paths in two steps: normalize() removes "." and ".." from the text, then
 * resolveWalk() appends the parts to the folder and checks on disk each one that is a link. The
 * public resolve methods differ only in whether the last part may be a link. A refusal is an empty
 * string with EACCES, while a path that does not exist yet is still returned, so it can be
 * created.
 */
#include "platform/UnitRoot.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <vector>

namespace platform {

namespace {
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// An absolute path without empty, "." or ".." parts and without a last
// slash is its own normal form.
bool isNormal(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() == 1) return true;
  size_t start = 1;
  for (;;) {
    // At the last part find() gives npos, which min() turns into the path's size. "/a/" ends in a
    // part of length 0 and so is not normal.
    const size_t end = std::min(path.find('/', start), path.size());
    const size_t length = end - start;
    if (length == 0 || (length == 1 && path[start] == '.') ||
        (length == 2 && path[start] == '.' && path[start + 1] == '.'))
      return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

std::string canonical(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}
}  // namespace

UnitRoot::UnitRoot(const std::string& folder) : folder_(canonical(folder)) {
  // realpath fails for a missing folder, and the given text is then used as it is.
  if (folder_.empty()) folder_ = folder;
  if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string UnitRoot::normalize(const std::string& unitPath) {
  if (isNormal(unitPath)) return unitPath;
  std::vector<std::string> kept;
  for (const auto& part : components(unitPath)) {
    if (part == ".") continue;
    if (part == "..") {
      // In "/a/../../b" the first ".." removes "a" and the second finds nothing left, so the path
      // is refused instead of stopping at "/".
      if (kept.empty()) return "";
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (const auto& part : kept) out += "/" + part;
  return out.empty() ? "/" : out;
}

bool UnitRoot::inside(const std::string& machinePath) const {
  if (folder_ == "/") return true;
  // The slash after the prefix matters: with the folder "/u/one", "/u/one2/x" has the same
  // beginning but is not inside.
  return machinePath == folder_ || (machinePath.size() > folder_.size() &&
                                    machinePath.compare(0, folder_.size(), folder_) == 0 &&
                                    machinePath[folder_.size()] == '/');
}

std::string UnitRoot::resolve(const std::string& unitPath) const {
  return resolveWalk(unitPath, false);
}

std::string UnitRoot::resolveProgram(const std::string& unitPath) const {
  return resolveWalk(unitPath, true);
}

std::string UnitRoot::resolveEntry(const std::string& unitPath) const {
  return resolveWalk(unitPath, true);
}

std::string UnitRoot::resolveWalk(const std::string& unitPath, bool lastMayLink) const {
  const std::string normal = normalize(unitPath);
  if (normal.empty()) {
    errno = EACCES;
    return "";
  }
  const std::vector<std::string> parts = components(normal);
  std::string path = folder_ == "/" ? "" : folder_;
  for (size_t i = 0; i < parts.size(); ++i) {
    path += "/" + parts[i];
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      for (size_t j = i + 1; j < parts.size(); ++j) path += "/" + parts[j];
      return path;  // nothing below a missing component can be a link
    }
    if (!S_ISLNK(st.st_mode) || (lastMayLink && i + 1 == parts.size())) continue;
    // realpath follows the whole chain of links, so a link to a second link that ends outside is
    // refused too.
    const std::string target = canonical(path);
    if (target.empty() || !inside(target)) {
      errno = EACCES;
      return "";
    }
  }
  return path.empty() ? "/" : path;
}

}  // namespace platform
