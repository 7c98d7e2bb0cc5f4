// Chooses the entries of a folder listing (File::listInternal, File::list).
// An interface without state.
#pragma once

namespace classlib {

class File;

class FileFilter {
 public:
  virtual ~FileFilter() = default;

  // True when `file` is to be listed.
  virtual bool accept(const File& file) = 0;
};

}  // namespace classlib
