// Replacing a file whole: the new content with the old file's owner and
// mode, a new file's mode, leftovers of earlier failures, a file reached
// through links (and a loop of them); and a failure at
// every step (creating, writing, flushing, renaming) leaves the old file
// byte for byte, with its mode, and no temporary file behind.
#include "menu/FileReplacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "platform/TestUnit.h"

namespace file_replacement_test {
namespace {

using classlib::testsupport::readFile;
using classlib::testsupport::writeFile;
using platform::FaultOp;
using platform::FaultRule;

// Serves as both user and group. It differs from root, so a new file that merely kept its
// creator's ids is noticed.
constexpr uid_t kNobody = 65534;

// Uses lstat, so a link is described itself and not the file it leads to; the checks that links
// survive depend on this.
struct stat statOf(const std::string& machinePath) {
  struct stat info {};
  EXPECT_EQ(::lstat(machinePath.c_str(), &info), 0) << machinePath;
  return info;
}

class FileReplacementTest : public ::testing::Test {
 protected:
  std::string file() const { return unit_.file("etc/passwd"); }
  // Has to match the name FileReplacement forms, the path followed by "+", or the checks for
  // leftovers would look in the wrong place.
  std::string temporary() const { return unit_.file("etc/passwd+"); }
  bool temporaryExists() const { return ::access(temporary().c_str(), F_OK) == 0; }

  platform::TestUnit unit_;
};

TEST_F(FileReplacementTest, ReplacesTheContentKeepingOwnerAndMode) {
  writeFile(file(), "old content\n");
  // Different from the 0640 of a new file, so the mode checked below can only come from the old
  // file.
  ASSERT_EQ(::chmod(file().c_str(), 0604), 0);
  // Only root may give a file to another user, so the ownership part is left out for other users.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file().c_str(), kNobody, kNobody), 0);
  }

  ASSERT_TRUE(FileReplacement::replace("/etc/passwd", "new\n"));
  EXPECT_EQ(readFile(file()), "new\n");
  const struct stat info = statOf(file());
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
  }
  EXPECT_FALSE(temporaryExists());
}

TEST_F(FileReplacementTest, ANewFileGetsMode0640LessTheUmask) {
  // The umask belongs to the whole process and is put back right after the call. The local
  // variable hides the function, hence the leading colons. 0640 less 022 is still 0640, as 022
  // takes away only write bits for group and others.
  const mode_t umask = ::umask(022);
  ASSERT_TRUE(FileReplacement::replace("/etc/passwd", ""));
  ::umask(umask);
  EXPECT_EQ(readFile(file()), "");
  EXPECT_EQ(statOf(file()).st_mode & 07777, 0640u & ~022u);
}

TEST_F(FileReplacementTest, ALeftoverTemporaryFileIsTakenButNoLinkIsFollowed) {
  writeFile(file(), "old\n");
  // Longer than the new content: without truncation its tail would follow "new" in the replaced
  // file.
  writeFile(temporary(), "a longer leftover of a failed rewrite\n");
  ASSERT_TRUE(FileReplacement::replace("/etc/passwd", "new\n"));
  EXPECT_EQ(readFile(file()), "new\n");

  const std::string elsewhere = unit_.file("tmp/elsewhere");
  writeFile(elsewhere, "not to be touched\n");
  // The name is free again because the successful replacement renamed the temporary file away.
  // Opening it now meets a link and fails, so neither the old file nor the link's target is
  // written.
  ASSERT_EQ(::symlink(elsewhere.c_str(), temporary().c_str()), 0);
  EXPECT_FALSE(FileReplacement::replace("/etc/passwd", "newer\n"));
  EXPECT_EQ(readFile(file()), "new\n");
  EXPECT_EQ(readFile(elsewhere), "not to be touched\n");
}

TEST_F(FileReplacementTest, ALinkedFileIsReplacedWhereTheLinksLead) {
  // The account file on persistent storage, reached through a chain of two
  // links.
  ASSERT_EQ(::mkdir(unit_.file("var/flash").c_str(), 0755), 0);
  // Both targets are relative to the directory of their own link: etc/passwd leads to
  // var/flash/link, and that to var/flash/passwd.
  const struct {
    const char* link;
    const char* target;
  } chain[] = {{"etc/passwd", "../var/flash/link"}, {"var/flash/link", "passwd"}};
  for (const auto& l : chain) ASSERT_EQ(::symlink(l.target, unit_.file(l.link).c_str()), 0);
  const std::string kept = unit_.file("var/flash/passwd");
  writeFile(kept, "old\n");
  ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);

  ASSERT_TRUE(FileReplacement::replace("/etc/passwd", "new\n"));
  EXPECT_EQ(readFile(kept), "new\n");
  EXPECT_EQ(statOf(kept).st_mode & 07777, 0600u);
  for (const auto& l : chain) EXPECT_TRUE(S_ISLNK(statOf(unit_.file(l.link)).st_mode)) << l.link;
  // The temporary file was made beside the real file, not beside the link, and is gone after the
  // rename.
  EXPECT_NE(::access(unit_.file("var/flash/passwd+").c_str(), F_OK), 0);

  // A loop of links replaces nothing.
  ASSERT_EQ(::unlink(unit_.file("var/flash/link").c_str()), 0);
  // The second link now leads back to the first, so following them never reaches a file and ends
  // at the limit of links.
  ASSERT_EQ(::symlink("../../etc/passwd", unit_.file("var/flash/link").c_str()), 0);
  EXPECT_FALSE(FileReplacement::replace("/etc/passwd", "other\n"));
  EXPECT_EQ(readFile(kept), "new\n");
  EXPECT_TRUE(S_ISLNK(statOf(file()).st_mode));
}

TEST_F(FileReplacementTest, AFailureAtAnyStepLeavesTheOldFileAsItWas) {
  const std::string old = "root:x:0:0:root:/root:/bin/sh\nadmin::500:500:::\n";
  // Each row fails one step and names the errno the caller has to see. A write that takes nothing
  // sets no error of its own, so EIO is expected there. In the partial case the rule lets one
  // write pass, which the extra rule below cuts to 5 of the 11 bytes, and fails the second.
  const struct {
    const char* step;
    FaultRule fault;
    int error;
  } failures[] = {
      {"create", {FaultOp::Open, "/etc/passwd+", 0, 0, 1, EACCES}, EACCES},
      {"write", {FaultOp::Write, "/etc/passwd+", 0, 0, 1, ENOSPC}, ENOSPC},
      {"write nothing", {FaultOp::Write, "/etc/passwd+", 0, 0, -1, 0, 0}, EIO},
      {"write in part, then fail", {FaultOp::Write, "/etc/passwd+", 0, 1, -1, EIO}, EIO},
      {"flush", {FaultOp::Sync, "/etc/passwd+", 0, 0, 1, EIO}, EIO},
      {"rename", {FaultOp::Rename, "/etc/passwd+", 0, 0, 1, EXDEV}, EXDEV},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.step);
    writeFile(file(), old);
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    // Some rules never run out and would also fail the steps of the following rows.
    unit_.faults().clear();
    unit_.faults().add(failure.fault);
    // A first short write leaves the rest to a second one.
    unit_.faults().add({FaultOp::Write, "/etc/passwd+", 0, 0, 1, 0, 5});

    // Cleared so that a value left by the previous row cannot satisfy the comparison.
    errno = 0;
    EXPECT_FALSE(FileReplacement::replace("/etc/passwd", "a:b:1:1:::\n"));
    // The error of the failed step has to survive the closing and removal of the temporary file
    // that follow it.
    EXPECT_EQ(errno, failure.error);
    EXPECT_EQ(readFile(file()), old);
    EXPECT_EQ(statOf(file()).st_mode & 07777, 0600u);
    EXPECT_FALSE(temporaryExists());
  }
}

}  // namespace
}  // namespace file_replacement_test
