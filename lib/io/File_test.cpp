// File on a simulated unit: building paths, the canonical path as text,
// equality, the file-system queries and permission bits, creating,
// removing and renaming, and listings with their failures (nothing may
// stay allocated: LeakSanitizer watches the asan stage). Permission
// refusals are checked as an unprivileged user.
#include "lib/io/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lib/lang/Exception.h"
#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/Unprivileged.h"
#include "platform/TestUnit.h"

namespace classlib {
namespace file_test {
namespace {

using testsupport::asUnprivilegedUser;
using testsupport::bytesOf;
using testsupport::kUnprivilegedId;
using testsupport::throwsExactly;
using testsupport::writeFile;

// The names of a listing's elements (Strings or Files), sorted; deletes
// the list and its elements.
std::vector<std::string> takeListing(List* list) {
  std::vector<std::string> names;
  while (!list->isEmpty()) {
    // remove(0) hands the element over, and the pointer deletes it at the end of each round.
    const std::unique_ptr<Object> element(list->remove(0));
    // The "file:" prefix lets the tests tell a listing of Files from one of Strings with the same
    // text.
    const auto* file = dynamic_cast<const File*>(element.get());
    names.push_back(file ? "file:" + bytesOf(file->getPath()) : bytesOf(element->toString()));
  }
  delete list;
  // The system gives directory entries in no fixed order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Remembers every File it is given; accepts names without a "skip" in them.
class RecordingFilter : public FileFilter {
 public:
  // Records the path before deciding, so `seen` also holds the entries it turns down.
  bool accept(const File& file) override {
    seen.push_back(bytesOf(file.getPath()));
    return bytesOf(file.getName()).find("skip") == std::string::npos;
  }
  std::vector<std::string> seen;
};

// Throws from the second entry it is given.
class FailingFilter : public FileFilter {
 public:
  bool accept(const File&) override {
    // The first entry is accepted, so a listing that keeps entries as it goes already holds one
    // when this throws. The count is not reset: an object serves for one listing.
    if (++calls == 2) throw new RuntimeException("FailingFilter::accept");
    return true;
  }
  int calls = 0;
};

TEST(File, NamesThatAreEmptyOrTooLongAreRefused) {
  platform::TestUnit unit;
  EXPECT_TRUE(throwsExactly<Exception>([] { File(String("")); }, "File::init: no name!"));
  // Blanks are trimmed before the check for a name, so a path of only white space counts as empty.
  EXPECT_TRUE(throwsExactly<Exception>([] { File(String(" \t\n")); }, "File::init: no name!"));
  EXPECT_TRUE(
      throwsExactly<Exception>([] { File(String("/tmp"), String(" ")); }, "File::init: no name!"));
  // The slash and 4094 letters make 4095 characters, the longest path accepted; one more letter is
  // refused.
  const std::string longest = "/" + std::string(4094, 'a');
  EXPECT_EQ(File(String(longest.c_str())).getPath().length(), 4095);
  EXPECT_TRUE(throwsExactly<Exception>([&] { File(String((longest + "a").c_str())); },
                                       "File::init: path too long!"));
}

TEST(File, DirectoryAndNameAreJoinedAsText) {
  platform::TestUnit unit;
  // Both parts are trimmed, then joined with a slash unless the directory is empty or already ends
  // in one. A slash that starts the name is kept, so "/tmp" and "/x" give "/tmp//x".
  const struct {
    const char* directory;
    const char* name;
    const char* path;
  } cases[] = {
      {"/tmp", "x", "/tmp/x"},   {"/tmp/", "x", "/tmp/x"},      {"", "x", "x"},
      {"/tmp", "/x", "/tmp//x"}, {" /tmp\t", " x\n", "/tmp/x"}, {"/", "etc", "/etc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytesOf(File(String(c.directory), String(c.name)).getPath()), c.path)
        << c.directory << " + " << c.name;
  }
  // A File as the directory follows the same joining rule as a String.
  EXPECT_EQ(bytesOf(File(File(String("/usr")), String("bin")).getPath()), "/usr/bin");
}

TEST(File, CanonicalPathResolvesDotsAsText) {
  platform::TestUnit unit;
  // Only the text counts; none of these paths has to exist. Each ".." followed by more path
  // removes the name before it: "/a/b/c/../../d" loses c, then b, and gives "/a/d". A ".." at the
  // very end stays, as do doubled and trailing slashes, while a final "." goes together with its
  // slash, so "/." becomes empty.
  const struct {
    const char* path;
    const char* canonical;
  } cases[] = {
      {"/a/./b", "/a/b"}, {"/a/././b", "/a/b"}, {"/a/b/../c", "/a/c"},
      {"/a/../b", "/b"},  {"/a/.", "/a"},       {"/.", ""},
      {"/a/..", "/a/.."}, {"/a//b/", "/a//b/"}, {"/a/b/c/../../d", "/a/d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytesOf(File(String(c.path)).getCanonicalPath()), c.canonical) << c.path;
  }
  // In "/a/../../x" the first ".." uses up a and the second finds nothing left to remove. The
  // constructor itself throws, so a File with such a path never comes into being.
  for (const char* invalid : {"/../x", "//../x", "/a/../../x"}) {
    EXPECT_TRUE(throwsExactly<IoException>([&] { File(String(invalid)); },
                                           "File::getCanonicalPath: invalid path!"))
        << invalid;
  }
}

TEST(File, NamesParentsAndAbsolutePaths) {
  platform::TestUnit unit;  // its working folder is "/"
  const File menu(String("/usr/bin/menu"));
  EXPECT_EQ(bytesOf(menu.getName()), "menu");
  EXPECT_EQ(bytesOf(File(String("menu")).getName()), "menu");
  EXPECT_EQ(bytesOf(menu.getParent()), "/usr/bin");
  EXPECT_EQ(bytesOf(File(String("/usr")).getParent()), "/");
  // The root has no parent and gives an empty text, whereas a name directly below it gives "/".
  EXPECT_EQ(bytesOf(File(String("/")).getParent()), "");
  EXPECT_TRUE(menu.isAbsolute());
  const File relative(String("x"));
  EXPECT_FALSE(relative.isAbsolute());
  // The working folder already ends in a slash here. The menu build adds no second one, the other
  // build does.
  EXPECT_EQ(bytesOf(relative.getAbsolutePath()), kMenuBuild ? "/x" : "//x");
  EXPECT_EQ(bytesOf(menu.getAbsolutePath()), "/usr/bin/menu");
#if CLASSLIB_APP
  EXPECT_EQ(bytesOf(File("/etc").getPath()), "/etc");
#endif
}

TEST(File, EqualFilesHaveTheSameCanonicalText) {
  platform::TestUnit unit;
  ASSERT_EQ(::mkdir(unit.file("tmp/real").c_str(), 0755), 0);
  // The link makes /tmp/link/x and /tmp/real/x lead to the same place, though their texts differ.
  ASSERT_EQ(::symlink("real", unit.file("tmp/link").c_str()), 0);
  const File plain(String("/tmp/real/x"));
  const File dotted(String("/tmp/./real/x"));
  const File linked(String("/tmp/link/x"));
  EXPECT_TRUE(plain.equals(&dotted));
  EXPECT_EQ(plain.hashCode(), dotted.hashCode());
  // The hash comes from the canonical text, not from the path as given, with the bits of a
  // constant set on top. That keeps it the same for files that are equal.
  EXPECT_EQ(plain.hashCode(), String("/tmp/real/x").hashCode() | 0x12D591);
  EXPECT_FALSE(plain.equals(&linked));  // the same file, another text
  EXPECT_FALSE(plain.equals(nullptr));
  // A String with the very same text is still unequal, because equals() also looks at the type.
  const String text("/tmp/real/x");
  EXPECT_FALSE(plain.equals(&text));
  EXPECT_EQ(bytesOf(dotted.toString()), "/tmp/real/x");
  const std::unique_ptr<File> copy(dotted.clone());
  // The copy keeps the path as it was given, dot included, and not just the canonical form.
  EXPECT_EQ(bytesOf(copy->getPath()), "/tmp/./real/x");
  EXPECT_TRUE(copy->equals(&plain));
}

TEST(File, QueriesTellFilesFromFoldersAndMissingPaths) {
  platform::TestUnit unit;
  writeFile(unit.file("tmp/five"), "12345");
  const File five(String("/tmp/five"));
  const File folder(String("/tmp"));
  const File missing(String("/tmp/missing"));
  EXPECT_TRUE(five.exists());
  EXPECT_TRUE(five.isFile());
  EXPECT_FALSE(five.isDirectory());
  EXPECT_EQ(five.length(), 5);
  EXPECT_TRUE(folder.isDirectory());
  EXPECT_FALSE(folder.isFile());
  EXPECT_FALSE(missing.exists());
  // Only exists() answers false for a missing path; the other queries throw, so callers must be
  // ready for that.
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { missing.isFile(); }, "File::isFile: file does not exist!"));
  EXPECT_TRUE(throwsExactly<IoException>([&] { missing.isDirectory(); },
                                         "File::isDirectory: file does not exist!"));
  // length() asks isFile() first, so for a missing file the message names isFile.
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { missing.length(); }, "File::isFile: file does not exist!"));
  EXPECT_TRUE(throwsExactly<IoException>([&] { folder.length(); }, "File::length: not a file!"));
  EXPECT_TRUE(throwsExactly<IoException>([&] { missing.canRead(); },
                                         "File::canRead: file does not exist!"));
  EXPECT_TRUE(throwsExactly<IoException>([&] { missing.canWrite(); },
                                         "File::canWrite: file does not exist!"));
  // A regular file used as a folder: neither missing nor refused.
  EXPECT_TRUE(
      throwsExactly<IoException>([] { File(String("/tmp/five/x")).exists(); }, "File::exists"));
}

TEST(File, FirstPermissionClassWithItsBitSetDecides) {
  // The table's expectations compare owner and group with the ids of this process, so they hold
  // only when both are 0.
  ASSERT_EQ(::getuid(), 0u) << "the cases are for a process of user and group 0";
  ASSERT_EQ(::getgid(), 0u);
  platform::TestUnit unit;
  // The bits are tried for others, then the group, then the owner, and the first one set decides.
  // Reading with 0640: others have no bit, the group has one, so only membership of that group
  // counts, even for the owner. Writing with 0640: only the owner's bit is set, so owner 0 may
  // write. With 0022 the bit for others settles writing before the group is looked at.
  const struct {
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool canRead;
    bool canWrite;
  } cases[] = {
      {0640, 0, kUnprivilegedId, false, true},  // reading: the group's bit decides, not ours
      {0640, 0, 0, true, true},
      {0604, kUnprivilegedId, kUnprivilegedId, true, false},
      {0600, 0, 0, true, true},
      {0600, kUnprivilegedId, 0, false, false},  // no exception for the superuser
      {0000, 0, 0, false, false},
      {0022, 0, kUnprivilegedId, false, true},
  };
  const std::string machinePath = unit.file("tmp/f");
  writeFile(machinePath, "x");
  const File file(String("/tmp/f"));
  // One File object serves all the cases, so its answers must come from the file system at each
  // call and not from an earlier one.
  for (const auto& c : cases) {
    ASSERT_EQ(::chown(machinePath.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(machinePath.c_str(), c.mode), 0);
    EXPECT_EQ(file.canRead(), c.canRead) << std::oct << c.mode << " " << c.owner;
    EXPECT_EQ(file.canWrite(), c.canWrite) << std::oct << c.mode << " " << c.owner;
  }
}

TEST(File, CreatesFoldersAndTheirMissingParents) {
  platform::TestUnit unit;
  // A fixed mask makes the 0755 expected below independent of the caller's environment. It applies
  // to the whole process and is restored at the end.
  const mode_t saved = ::umask(022);
  const File single(String("/tmp/single"));
  single.createDirectory();
  struct stat info {};
  ASSERT_EQ(::stat(unit.file("tmp/single").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_TRUE(throwsExactly<IoException>([&] { single.createDirectory(); },
                                         "File::createDirectory: file exists!"));
  // createDirectory() makes one level only; a missing parent is a failure.
  EXPECT_TRUE(throwsExactly<IoException>([] { File(String("/tmp/missing/x")).createDirectory(); },
                                         "File::createDirectory"));

  // With /tmp/a already there, createDirectories() has to accept an existing parent and then make
  // b before c.
  ASSERT_EQ(::mkdir(unit.file("tmp/a").c_str(), 0755), 0);
  const File deep(String("/tmp/a/b/c"));
  deep.createDirectories();
  EXPECT_TRUE(File(String("/tmp/a/b")).isDirectory());
  EXPECT_TRUE(deep.isDirectory());
  // An existing parent is fine, but an existing last folder is an error, reported under
  // createDirectory's name.
  EXPECT_TRUE(throwsExactly<IoException>([&] { deep.createDirectories(); },
                                         "File::createDirectory: file exists!"));
  // A regular file in the middle of the path can neither be entered nor replaced by a folder.
  writeFile(unit.file("tmp/a/plain"), "");
  EXPECT_TRUE(throwsExactly<IoException>([] { File(String("/tmp/a/plain/d")).createDirectories(); },
                                         "File::createDirectories"));
  ::umask(saved);
}

TEST(File, RemovesFilesAndEmptyFolders) {
  platform::TestUnit unit;
  writeFile(unit.file("tmp/f"), "x");
  ASSERT_EQ(::mkdir(unit.file("tmp/full").c_str(), 0755), 0);
  writeFile(unit.file("tmp/full/f"), "x");
  File(String("/tmp/f")).remove();
  EXPECT_FALSE(File(String("/tmp/f")).exists());
  // A folder that still has an entry is refused and left as it is; once the entry is gone the same
  // call succeeds.
  EXPECT_TRUE(throwsExactly<IoException>([] { File(String("/tmp/full")).remove(); },
                                         "File::remove: directory not empty!"));
  File(String("/tmp/full/f")).remove();
  File(String("/tmp/full")).remove();
  EXPECT_FALSE(File(String("/tmp/full")).exists());
  EXPECT_TRUE(throwsExactly<IoException>([] { File(String("/tmp/f")).remove(); },
                                         "File::remove: file does not exist!"));
}

TEST(File, RenameKeepsOrChangesTheNameByBuild) {
  platform::TestUnit unit;
  writeFile(unit.file("tmp/old"), "x");
  // Not const, because renameTo() may change the object's own path.
  File file(String("/tmp/old"));
  const File destination(String("/tmp/new"));
  file.renameTo(destination);
  EXPECT_TRUE(destination.exists());
  EXPECT_FALSE(File(String("/tmp/old")).exists());
  // In the menu build the object follows the file to its new name. In the other build it keeps the
  // old path, which no longer exists.
  EXPECT_EQ(bytesOf(file.getPath()), kMenuBuild ? "/tmp/new" : "/tmp/old");
  // The hash has to move with the path, or the renamed object would no longer match an equal File.
  EXPECT_EQ(file.hashCode(),
            kMenuBuild ? destination.hashCode() : File(String("/tmp/old")).hashCode());
  EXPECT_TRUE(
      throwsExactly<IoException>([] { File(String("/tmp/old")).renameTo(File(String("/tmp/x"))); },
                                 "File::renameTo: file does not exist!"));
  // The source exists this time and the target's folder does not, so the rename itself fails and
  // the message gives no reason.
  EXPECT_TRUE(throwsExactly<IoException>(
      [] { File(String("/tmp/new")).renameTo(File(String("/tmp/missing/x"))); }, "File::renameTo"));
}

// A folder with two files, one the filter skips.
void makeListedFolder(const platform::TestUnit& unit) {
  // A failed ASSERT leaves only this helper, not the test that called it, and works here because
  // the helper returns void.
  ASSERT_EQ(::mkdir(unit.file("tmp/d").c_str(), 0755), 0);
  writeFile(unit.file("tmp/d/a"), "");
  writeFile(unit.file("tmp/d/skip-me"), "");
}

// The listing the build offers: listInternal() or list().
List* listOf(const File& folder, FileFilter& filter, bool asNames) {
#if CLASSLIB_MENU
  // `asNames` chooses between Strings and Files as elements. The caller owns the list and its
  // elements in either build.
  return folder.listInternal(filter, asNames);
#else
  (void)asNames;
  // This form has no such choice and gives names, so the flag is ignored.
  return folder.list(filter);
#endif
}

const char* const kListing = kMenuBuild ? "File::listInternal" : "File::list";

TEST(File, ListingsGiveTheAcceptedEntries) {
  platform::TestUnit unit;
  makeListedFolder(unit);
  const File folder(String("/tmp/d"));
  RecordingFilter filter;
  // The menu build leaves out the two dot entries and shows the filter full paths.
  if (kMenuBuild) {
    EXPECT_EQ(takeListing(listOf(folder, filter, true)), (std::vector<std::string>{"a"}));
    std::sort(filter.seen.begin(), filter.seen.end());
    // The filter was asked about the skipped entry too; it is missing only from the result.
    EXPECT_EQ(filter.seen, (std::vector<std::string>{"/tmp/d/a", "/tmp/d/skip-me"}));
    // The same filter goes on recording, so `seen` now holds both rounds and is not compared
    // again.
    EXPECT_EQ(takeListing(listOf(folder, filter, false)),
              (std::vector<std::string>{"file:/tmp/d/a"}));
  } else {
    // Every name, the dots included; the filter sees the bare names.
    EXPECT_EQ(takeListing(listOf(folder, filter, true)),
              (std::vector<std::string>{".", "..", "a"}));
    std::sort(filter.seen.begin(), filter.seen.end());
    EXPECT_EQ(filter.seen, (std::vector<std::string>{".", "..", "a", "skip-me"}));
  }
  File::DefaultFileFilter everything;
  // Two files, plus "." and ".." where the build lists them.
  EXPECT_EQ(takeListing(listOf(folder, everything, true)).size(), kMenuBuild ? 2u : 4u);
}

TEST(File, FailedListingsLeaveNothingBehind) {
  platform::TestUnit unit;
  makeListedFolder(unit);
  File::DefaultFileFilter everything;
  const std::string listing = kListing;
  EXPECT_TRUE(throwsExactly<IoException>(
      [&] { listOf(File(String("/tmp/d/a")), everything, true); }, listing + ": not a directory!"));
  // The check for a directory comes before the opening, so a missing folder is reported by
  // isDirectory.
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { listOf(File(String("/tmp/none")), everything, true); },
                                 "File::isDirectory: file does not exist!"));
  // The folder exists and passes that check; the fault then makes the opening itself fail.
  unit.faults().add({platform::FaultOp::Open, "/tmp/d", 0, 0, 1, EMFILE});
  EXPECT_TRUE(throwsExactly<IoException>([&] { listOf(File(String("/tmp/d")), everything, true); },
                                         listing + ": opendir"));
  // Failing part-way: what was listed so far is freed, the folder closed.
  writeFile(unit.file("tmp/d/c"), "");
  // With three files in the folder, throwing at the second entry stops the listing part-way in
  // either build.
  FailingFilter failing;
  EXPECT_TRUE(throwsExactly<RuntimeException>(
      [&] { listOf(File(String("/tmp/d")), failing, false); }, "FailingFilter::accept"));
  // Both builds make a File from each entry, one for the result and the other at least for the
  // filter, so the blank name throws from File's constructor in the middle of the listing.
  writeFile(unit.file("tmp/d/ "), "");  // a name that is blank once trimmed
  EXPECT_TRUE(throwsExactly<Exception>([&] { listOf(File(String("/tmp/d")), everything, false); },
                                       "File::init: no name!"));
}

TEST(File, RefusedPathsThrowSecurityException) {
  platform::TestUnit unit;
  // Opens the unit's folder to the other user, so that the refusals come from the two folders made
  // below.
  ASSERT_EQ(::chmod(unit.folder().c_str(), 0755), 0);
  // Mode 0700 keeps others from passing through, so they cannot even learn whether the file inside
  // exists.
  ASSERT_EQ(::mkdir(unit.file("tmp/closed").c_str(), 0700), 0);
  writeFile(unit.file("tmp/closed/f"), "x");
  // Others may enter this folder but not change it, and removing a file needs write permission on
  // its folder.
  ASSERT_EQ(::mkdir(unit.file("tmp/fixed").c_str(), 0755), 0);
  writeFile(unit.file("tmp/fixed/f"), "x");
  EXPECT_TRUE(asUnprivilegedUser([] {
    const File hidden(String("/tmp/closed/f"));
    ::testing::AssertionResult result =
        throwsExactly<SecurityException>([&] { hidden.exists(); }, "File::exists");
    // isFile() asks exists() first, so the refusal carries that name. Each step runs only if the
    // last one passed, which keeps the first failure as the result.
    if (result) result = throwsExactly<SecurityException>([&] { hidden.isFile(); }, "File::exists");
    if (result) {
      // A refused removal is an IoException with its own text, unlike the SecurityException of the
      // queries.
      result = throwsExactly<IoException>([] { File(String("/tmp/fixed/f")).remove(); },
                                          "File::remove: no permission!");
    }
    return result;
  }));
  // Checked after the switch back: the refused removal must have left the file in place.
  EXPECT_TRUE(File(String("/tmp/fixed/f")).exists());
}

}  // namespace
}  // namespace file_test
}  // namespace classlib
