/*
 * Keeps a trimmed path text and asks the platform environment about the file it names. The
 * constructors here go through init(), which joins the parts and hashes the canonical path, so
 * making a relative File already needs the current directory. The canonical path is worked out
 * from text alone: made absolute, then freed of "." and then of ".." segments, without following
 * links. Most queries go through statExisting(), and both listing functions share listEntries().
 */
#include "lib/io/File.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "lib/lang/Exception.h"
#include "lib/util/LinkedList.h"
#include "platform/Env.h"

namespace classlib {
namespace {

constexpr int kMaxPathLength = 4095;
// Set in each cached hash by an OR. Equal canonical hashes stay equal, but different ones may
// become so, which is why equals() also compares the texts.
constexpr int kHashBits = 0x12D591;

// The parent of a path text: "" for "" and "/", "/" for "/usr", else the
// text before the last '/'.
String parentOfPath(const String& path) {
  if (path.length() <= 1) return String();
  const int slash = path.lastIndexOf('/');
  return slash == 0 ? String("/") : path.substring(0, slash);
}

// The first '/' at or after `from`, or -1.
int slashFrom(const String& text, int from) {
  // The guard keeps a start at or past the end of the text away from indexOf().
  return from < text.length() ? text.indexOf('/', from) : -1;
}

// Drops "/." of every "/./" (repeats collapse) and of a final "/.".
String withoutDotSegments(String s) {
  for (int i = 0; i <= s.length() - 3;) {
    i = slashFrom(s, i);
    if (i < 0 || i > s.length() - 3) break;
    if (s.startsWith("/./", i)) {
      // i stays where it is, so a repeat is caught at the same place: "/a/././b" becomes "/a/./b"
      // and then "/a/b", both at i = 2.
      s = s.substring(0, i) + s.substring(i + 2);
    } else {
      ++i;
    }
  }
  return s.endsWith("/.") ? s.substring(0, s.length() - 2) : s;
}

// Replaces each "<dir>/../" by the parent of <dir> and "/"; a final "/.."
// stays.
String withoutDotDotSegments(String s) {
  for (int i = 0; i <= s.length() - 4;) {
    i = slashFrom(s, i);
    if (i < 0 || i > s.length() - 4) break;
    if (!s.startsWith("/../", i)) {
      ++i;
      continue;
    }
    // For "/a/b/../c" the match is at i = 4: the parent of "/a/b" is "/a", the rest is "/c", and
    // the result is "/a/c".
    const String parent = parentOfPath(s.substring(0, i));
    s = s.substring(i + 3);
    // A parent of "/" is not put in front, because the rest begins with its own '/': "/a/../c"
    // gives "/c".
    if (parent.length() > 1) s = parent + s;
    // Resumes at the parent's last character, so a following ".." is still found. An empty parent
    // gives -1: the path, such as "/../c", climbs above the root.
    i = parent.length() - 1;
    if (i < 0) throw new IoException("File::getCanonicalPath: invalid path!");
  }
  return s;
}

// The characters are copied into the result before the temporary array is gone.
std::string pathText(const String& path) { return path.toCharArray().get(); }

// A listing being built: frees the list and its elements unless released.
class PendingListing {
 public:
  PendingListing() : list_(new LinkedList()) {}
  ~PendingListing() {
    // Empty after release(), when the list belongs to the caller.
    if (!list_) return;
    while (!list_->isEmpty()) delete list_->removeFirst();
  }
  void add(Object* element) {
    // Holds the element in case addLast() throws; it is let go once the list has it, so it is not
    // freed twice.
    std::unique_ptr<Object> owned(element);
    list_->addLast(element);
    static_cast<void>(owned.release());  // the list holds it now
  }
  List* release() { return list_.release(); }

 private:
  std::unique_ptr<LinkedList> list_;
};

// Closes an open folder listing on every path; close() reports the
// result of an orderly close.
class OpenDirectory {
 public:
  explicit OpenDirectory(DIR* dir) : dir_(dir) {}
  ~OpenDirectory() {
    if (dir_) platform::env().closedir(dir_);
  }
  DIR* get() const { return dir_; }
  // Clears dir_ before closing, so the destructor won't close the same handle again, even if this
  // close reports a failure.
  int close() { return platform::env().closedir(std::exchange(dir_, nullptr)); }

 private:
  DIR* dir_;
};

}  // namespace

File::File(const String& path) { init(String(), path); }

#if CLASSLIB_APP
File::File(const char* path) { init(String(), String(path)); }
#endif

File::File(const String& directory, const String& name) { init(directory, name); }

File::File(const File& directory, const String& name) { init(directory.path_, name); }

File::~File() = default;

void File::init(String directory, String name) {
  directory = directory.trim();
  name = name.trim();
  if (name.isEmpty()) throw new Exception("File::init: no name!");
  // "/usr" or "/usr/" with "lib" both give "/usr/lib"; a directory that is blank after trimming
  // leaves the name by itself.
  if (directory.isEmpty()) {
    path_ = name;
  } else if (directory.endsWith("/")) {
    path_ = directory + name;
  } else {
    path_ = directory + "/" + name;
  }
  if (path_.length() > kMaxPathLength) throw new Exception("File::init: path too long!");
  // Can throw, for instance for a path that climbs above the root, and then no File comes into
  // being. For a relative path the hash reflects the current directory at this moment.
  cachedHash_ = getCanonicalPath().hashCode() | kHashBits;
}

// Without a '/' the index is -1, so the substring starts at 0 and is the whole path.
String File::getName() const { return path_.substring(path_.lastIndexOf('/') + 1); }

bool File::isAbsolute() const { return path_.startsWith("/"); }

String File::getAbsolutePath() const {
  if (isAbsolute()) return path_;
  const std::string folder = platform::env().currentDirectory();
  if (folder.empty()) throw new IoException("File::getAbsolutePath: getcwd");
  const String directory(folder.c_str());
#if CLASSLIB_MENU
  // The root's text already ends in the separator, so "/" and "a" give "/a".
  if (folder == "/") return directory + path_;
#endif
  return directory + "/" + path_;
}

String File::getCanonicalPath() const {
  // The order matters: "/a/./../b" must first become "/a/../b" to give "/b". The other way round,
  // ".." would cancel the "." and leave "/a/b".
  return withoutDotDotSegments(withoutDotSegments(getAbsolutePath()));
}

String File::getParent() const { return parentOfPath(getCanonicalPath()); }

bool File::exists() const {
  struct stat info {};
  if (platform::env().stat(pathText(path_), info) == 0) return true;
  // ENOENT alone counts as absence; other failures leave the answer open and are thrown.
  if (errno == ENOENT) return false;
  if (errno == EACCES) throw new SecurityException("File::exists");
  throw new IoException("File::exists");
}

void File::statExisting(const char* operation, struct stat& info) const {
  // exists() comes first so that a denied access surfaces as its SecurityException. The second
  // stat fills info and also catches a file that vanished in between.
  if (!exists() || platform::env().stat(pathText(path_), info) != 0) {
    throw new IoException(String(operation) + ": file does not exist!");
  }
}

bool File::isFile() const {
  struct stat info {};
  statExisting("File::isFile", info);
  return S_ISREG(info.st_mode);
}

bool File::isDirectory() const {
  struct stat info {};
  statExisting("File::isDirectory", info);
  return S_ISDIR(info.st_mode);
}

int File::length() const {
  struct stat info {};
  statExisting("File::isFile", info);
  if (!S_ISREG(info.st_mode)) throw new IoException("File::length: not a file!");
  return static_cast<int>(info.st_size);
}

namespace {
// The permission classes in the order they are consulted.
bool permissionGranted(const struct stat& info, mode_t others, mode_t group, mode_t owner) {
  // The first class whose bit is set decides. With mode 0644, reading is granted here at once,
  // while writing falls through to the comparison of the user ids.
  if (info.st_mode & others) return true;
  if (info.st_mode & group) return ::getgid() == info.st_gid;
  if (info.st_mode & owner) return ::getuid() == info.st_uid;
  return false;
}
}  // namespace

bool File::canRead() const {
  struct stat info {};
  statExisting("File::canRead", info);
  return permissionGranted(info, S_IROTH, S_IRGRP, S_IRUSR);
}

bool File::canWrite() const {
  struct stat info {};
  statExisting("File::canWrite", info);
  return permissionGranted(info, S_IWOTH, S_IWGRP, S_IWUSR);
}

void File::createDirectory() const {
  if (exists()) throw new IoException("File::createDirectory: file exists!");
  if (platform::env().mkdir(pathText(path_), 0755) != 0) {
    throw new IoException("File::createDirectory");
  }
}

void File::createDirectories() const {
  // Works upwards until it meets an existing folder, then creates on the way back: with only "/a"
  // present, "/a/b/c" makes "/a/b" first. The last step throws if the folder itself already
  // exists.
  const String parentPath = getParent();
  if (!parentPath.isEmpty()) {
    const File parent(parentPath);
    if (!parent.exists()) {
      parent.createDirectories();
    } else if (!parent.isDirectory()) {
      throw new IoException("File::createDirectories");
    }
  }
  createDirectory();
}

void File::remove() const {
  if (!exists()) throw new IoException("File::remove: file does not exist!");
  platform::Env& env = platform::env();
  const std::string path = pathText(path_);
  // Folders and files need different calls; rmdir takes a folder only when it is empty, which
  // gives the ENOTEMPTY case below.
  const int result = isDirectory() ? env.rmdir(path) : env.unlink(path);
  if (result == 0) return;
  // errno still belongs to the failed call, so nothing that could change it may be put in between.
  if (errno == EACCES) throw new IoException("File::remove: no permission!");
  if (errno == ENOTEMPTY) throw new IoException("File::remove: directory not empty!");
  throw new IoException("File::remove");
}

// In the menu build this object takes on the destination's path and hash once the rename has
// succeeded; in other builds it goes on naming the old path.
void File::renameTo(const File& destination) {
  if (!exists()) throw new IoException("File::renameTo: file does not exist!");
  if (platform::env().rename(pathText(path_), pathText(destination.path_)) != 0) {
    throw new IoException("File::renameTo");
  }
#if CLASSLIB_MENU
  *this = destination;
#endif
}

#if CLASSLIB_MENU
// Leaves out "." and ".." and shows the filter the entry joined to this folder's path.
List* File::listInternal(FileFilter& filter, bool asNames) const {
  return listEntries(filter, asNames, true, false, "File::listInternal");
}
#else
// Passes "." and ".." to the filter too, and shows it the bare entry name, a relative path that is
// resolved from the current directory.
List* File::list(FileFilter& filter) const {
  return listEntries(filter, true, false, true, "File::list");
}
#endif

// The caller owns the returned list and its elements. If anything throws midway, for instance the
// filter, the two guards free the partial list and close the folder.
List* File::listEntries(FileFilter& filter, bool asNames, bool skipDots, bool filterGetsBareName,
                        const char* operation) const {
  const String name(operation);
  if (!isDirectory()) throw new IoException(name + ": not a directory!");
  PendingListing listing;
  platform::Env& env = platform::env();
  OpenDirectory dir(env.opendir(pathText(path_)));
  if (dir.get() == nullptr) throw new IoException(name + ": opendir");
  while (const char* entry = env.readdir(dir.get())) {
    // Copied at once, because the next readdir may reuse the memory of the entry.
    const std::string raw = entry;
    if (skipDots && (raw == "." || raw == "..")) continue;
    const String entryName(raw.c_str());
    const File candidate = filterGetsBareName ? File(entryName) : File(*this, entryName);
    if (!filter.accept(candidate)) continue;
    if (asNames) {
      listing.add(new String(entryName));
    } else {
      listing.add(new File(candidate));
    }
  }
  // Closed before the list is released, so a failure here still frees the collected elements.
  if (dir.close() != 0) throw new IoException(name + ": closedir");
  return listing.release();
}

File* File::clone() const { return new File(*this); }

bool File::equals(const Object* other) const {
  const auto* file = dynamic_cast<const File*>(other);
  // The stored hash rules out most unequal paths before the canonical texts have to be built.
  if (file == nullptr || file->cachedHash_ != cachedHash_) return false;
  const String canonical = file->getCanonicalPath();
  return getCanonicalPath().equals(&canonical);
}

String File::toString() const {
  try {
    return getCanonicalPath();
  } catch (Exception* e) {
    // The canonical path may be impossible to work out, for instance without a current directory;
    // the text as given is used then and the exception is freed.
    delete e;
    return path_;
  }
}

}  // namespace classlib
