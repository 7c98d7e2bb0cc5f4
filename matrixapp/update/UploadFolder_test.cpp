// The upload folder: what emptying it deletes and keeps, and which files
// it opens.
#include "matrixapp/update/UploadFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/Env.h"
#include "platform/TestUnit.h"

namespace upload_folder_test {
namespace {

// Runs UploadFolder against the directory tree that TestUnit provides: the tests build files,
// links, folders and FIFOs with plain system calls on host paths, then call the folder by its unit
// path and check what is left or which errno comes back. file() turns a name in the upload folder
// into its host path. exists() uses lstat, so a dangling link still counts as present and its
// removal can be seen.
class UploadFolderTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const {
    return unit_.file(std::string("home/adminupgrade_user/") + name);
  }
  void write(const std::string& name) const { std::ofstream(file(name)) << "image"; }
  bool exists(const std::string& name) const {
    struct stat info {};
    return ::lstat(file(name).c_str(), &info) == 0;
  }

  platform::TestUnit unit_;
  UploadFolder folder_;
};

TEST_F(UploadFolderTest, EmptyingDeletesRegularFilesAndEveryLink) {
  write("cipapp");
  write("kivapp");
  ASSERT_EQ(::mkdir(file("sub").c_str(), 0755), 0);
  write("sub/inner");
  ASSERT_EQ(::mkdir(unit_.file("var/elsewhere").c_str(), 0755), 0);
  std::ofstream(unit_.file("var/elsewhere/precious")) << "x";
  ASSERT_EQ(::symlink("kivapp", file("link").c_str()), 0);
  ASSERT_EQ(::symlink("sub", file("dirlink").c_str()), 0);
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  // This link and precious below are named like the files they point to, so the checks can tell
  // the deleted link from its surviving target.
  ASSERT_EQ(::symlink("sub/inner", file("inner").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", file("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("../../var/elsewhere", file("outside").c_str()), 0);
  ASSERT_EQ(::symlink("../../var/elsewhere/precious", file("precious").c_str()), 0);

  folder_.clear();
  for (const char* gone :
       {"cipapp", "kivapp", "link", "inner", "dirlink", "dangling", "outside", "precious"})
    EXPECT_FALSE(exists(gone)) << gone;
  for (const char* kept : {"sub", "sub/inner", "fifo"})
    EXPECT_TRUE(exists(kept)) << kept << " (a link's target is never deleted)";
  EXPECT_EQ(unit_.readFile("var/elsewhere/precious"), "x");
}

TEST_F(UploadFolderTest, AFolderThatIsALinkIsNotUsed) {
  ASSERT_EQ(::mkdir(unit_.file("var/elsewhere").c_str(), 0755), 0);
  std::ofstream(unit_.file("var/elsewhere/precious")) << "x";
  // rmdir takes only an empty directory, so the folder must hold nothing when the link takes its
  // place.
  ASSERT_EQ(::rmdir(unit_.file("home/adminupgrade_user").c_str()), 0);
  ASSERT_EQ(::symlink("../var/elsewhere", unit_.file("home/adminupgrade_user").c_str()), 0);
  folder_.clear();
  EXPECT_EQ(unit_.readFile("var/elsewhere/precious"), "x");
  // The file is there behind the link, but openFile() gives up at the folder and does not try the
  // name.
  EXPECT_FALSE(folder_.fileExists("precious"));
  UploadFolder missing("/home/nobody");
  missing.clear();  // nothing to do, nothing fails
}

TEST_F(UploadFolderTest, OnlyRegularFilesReachedWithoutALinkAreOpened) {
  write("cipapp");
  ASSERT_EQ(::symlink("cipapp", file("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(file("sub").c_str(), 0755), 0);
  write("sub/inner");

  const int fd = folder_.openFile("cipapp");
  ASSERT_GE(fd, 0);
  char bytes[8] = {};
  // The file holds the 5 bytes of "image", so the 8-byte buffer has room for all of it.
  EXPECT_EQ(platform::env().read(fd, bytes, sizeof bytes), 5) << "reads block again once open";
  platform::env().close(fd);
  struct Case {
    const char* name;
    int error;
  };
  // sub/inner is a regular file, yet its slash is refused before anything is opened; missing
  // passes the name check and gets ENOENT from the open.
  for (const Case& c :
       {Case{"link", ELOOP}, Case{"fifo", EINVAL}, Case{"sub", EINVAL}, Case{"sub/inner", EACCES},
        Case{"..", EACCES}, Case{"", EACCES}, Case{"missing", ENOENT}}) {
    errno = 0;
    EXPECT_EQ(folder_.openFile(c.name), -1) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    EXPECT_FALSE(folder_.fileExists(c.name)) << c.name;
  }
  EXPECT_TRUE(folder_.fileExists("cipapp"));
}

}  // namespace
}  // namespace upload_folder_test
