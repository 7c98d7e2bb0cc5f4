// The name of a file-system object: a path plus a hash code fixed at
// construction. A value: it holds no open descriptor, and only assignment
// and (menu build) a successful renameTo() change it.
//
// Path operations are text only; the file system is asked only for the
// working folder (platform::Env::currentDirectory(), "/" on a simulated
// unit). The canonical path resolves "/./" and "/../" as text: symbolic
// links are not followed and "//" is not collapsed.
//
// Queries and changes go through platform::Env (paths resolve under a
// simulated unit's root) and follow symbolic links. Every query asks
// exists() first, so a path the caller may not search fails with
// SecurityException "File::exists" from any of them. Queries are not atomic
// against other processes changing the file system in between.
//
// The builds differ: the application build lists with list() (entry names
// only, "." and ".." included, the filter given bare entry names), always
// puts '/' between the working folder and a relative path (so "/" gives
// "//x"), keeps the old path after renameTo() and also takes a char array.
//
// Failures throw: the constructors Exception "File::init: ..." (and an
// IoException of the canonical path), the file-system operations
// IoException (SecurityException where the system refuses permission), with
// the texts given below. Nothing is retried and nothing undone.
#pragma once

#include "lib/io/FileFilter.h"
#include "lib/lang/Object.h"
#include "lib/util/List.h"

struct stat;

namespace classlib {

class File : public Object {
 public:
  class DefaultFileFilter;

  // Leading and trailing non-graphic bytes of each part are removed; a
  // directory and a name are joined with '/' unless the directory ends in
  // one. Exception "File::init: no name!" for an empty name, "File::init:
  // path too long!" for a path of 4096 bytes or more.
  explicit File(const String& path);
#if CLASSLIB_APP
  explicit File(const char* path);
#endif
  File(const String& directory, const String& name);
  File(const File& directory, const String& name);
  File(const File& other) = default;
  File& operator=(const File& other) = default;
  ~File() override;

  String getPath() const { return path_; }
  // After the last '/', or the whole path without one.
  String getName() const;
  bool isAbsolute() const;
  // IoException "File::getAbsolutePath: getcwd" when the working folder
  // cannot be told.
  String getAbsolutePath() const;
  // IoException "File::getCanonicalPath: invalid path!" when "/../" climbs
  // above the root.
  String getCanonicalPath() const;
  // The canonical path's parent: "/" for "/usr", "" for "/".
  String getParent() const;

  // False only when the path does not exist (ENOENT); SecurityException /
  // IoException "File::exists" when it cannot be told.
  bool exists() const;
  // IoException "File::isFile: file does not exist!" (and likewise for the
  // others) when missing.
  bool isFile() const;
  bool isDirectory() const;
  // The size of a regular file; IoException "File::length: not a file!".
  int length() const;
  // The first permission class whose bit is set decides: others; else the
  // group (when the process's group owns it); else the owner (when the
  // process's user owns it). The superuser gets no special treatment.
  bool canRead() const;
  bool canWrite() const;

  // Mode 0755; IoException "File::createDirectory: file exists!" or
  // "File::createDirectory".
  void createDirectory() const;
  // Creates the missing parents, then this folder (which must not exist);
  // IoException "File::createDirectories" when a parent is no folder.
  void createDirectories() const;
  // rmdir for a folder, unlink otherwise; IoException "File::remove" with
  // ": no permission!" or ": directory not empty!" where that is why.
  void remove() const;
  // IoException "File::renameTo: file does not exist!" or
  // "File::renameTo". The menu build then names `destination`.
  void renameTo(const File& destination);

#if CLASSLIB_MENU
  // The entries of this folder but "." and "..", in the system's order,
  // that `filter` accepts (it is given the entry as a File in this folder):
  // new Strings of their names when `asNames`, else new Files. The caller
  // deletes the list and its elements. IoException "File::listInternal:
  // not a directory!", "...: opendir", "...: closedir". On any failure,
  // the filter's included, nothing stays allocated or open.
  List* listInternal(FileFilter& filter, bool asNames) const;
#else
  // The names of the entries ("." and ".." included) that `filter` accepts;
  // the filter is given a File of the bare name. As listInternal()
  // otherwise, with "File::list" in the messages.
  List* list(FileFilter& filter) const;
#endif

  File* clone() const override;
  // A File with the same hash whose canonical path, computed now, is the
  // same text.
  bool equals(const Object* other) const override;
  int hashCode() const override { return cachedHash_; }
  // The canonical path, or the path when that cannot be computed.
  String toString() const override;

 private:
  void init(String directory, String name);
  // stat() of an existing path; IoException operation + ": file does not
  // exist!" when it is missing.
  void statExisting(const char* operation, struct stat& info) const;
  List* listEntries(FileFilter& filter, bool asNames, bool skipDots, bool filterGetsBareName,
                    const char* operation) const;

  String path_;
  int cachedHash_ = 0;
};

// Accepts every entry.
class File::DefaultFileFilter : public FileFilter {
 public:
  bool accept(const File&) override { return true; }
};

}  // namespace classlib
