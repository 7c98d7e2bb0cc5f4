// Maps the unit's absolute paths into the folder of a simulated unit.
// "/etc/x" becomes "<root>/etc/x". A path that would leave the folder,
// through ".." or through a symbolic link whose target lies outside it
// (or dangles), is refused.
#pragma once

#include <string>

namespace platform {

class UnitRoot {
 public:
  // `folder` must exist; it is used in its canonical form.
  explicit UnitRoot(const std::string& folder);

  const std::string& folder() const { return folder_; }

  // The path on this machine, or "" with errno EACCES for a path that leaves
  // the root. Relative paths count from the root. The last component may
  // not be a link either, so opening the result never leaves the root.
  std::string resolve(const std::string& unitPath) const;

  // As resolve(), except that the last component may be a link to anywhere:
  // for program files the unit itself installs (usr/bin/dirgatec).
  std::string resolveProgram(const std::string& unitPath) const;

  // As resolve(), except that a link as the last component is the link
  // itself: for calls that never follow it (unlink, an O_NOFOLLOW open).
  std::string resolveEntry(const std::string& unitPath) const;

  // "/a/./b//c" -> "/a/b/c"; "" when ".." climbs above "/".
  static std::string normalize(const std::string& unitPath);

 private:
  std::string resolveWalk(const std::string& unitPath, bool lastMayLink) const;
  bool inside(const std::string& machinePath) const;

  std::string folder_;
};

}  // namespace platform
