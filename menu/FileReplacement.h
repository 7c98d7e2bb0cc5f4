// Replaces the whole content of a file so that a failure at any point leaves
// the old file exactly as it was: the new content is written into a
// temporary file beside it (the path followed by "+"; a leftover of an
// earlier failure is truncated, a link there is never followed), which takes
// the old file's owner and mode (a new file: mode 0640 less the umask), is
// flushed to the disk and only then renamed over the old file. Whoever reads
// the file sees either the old or the new content, never a part of it. A
// path that is a symbolic link (also a chain of them) replaces the file the
// link points to, the same way beside it; the link stays.
//
// Everything goes through platform::Env. Nothing here throws.
#pragma once

#include "lib/lang/String.h"

class FileReplacement {
 public:
  FileReplacement() = delete;

  // False (errno set) when the file was not replaced; the temporary file is
  // then removed again.
  static bool replace(const classlib::String& unitPath, const classlib::String& content);
};
