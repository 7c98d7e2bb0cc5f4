// The station files in the upload folder: which sets are valid, the order
// they are sent in, their block counts and the data-link device names.
#include "matrixapp/update/KivUpdateFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/TestUnit.h"

namespace kiv_update_files_test {
namespace {

// Each test has a unit of its own: the helpers write through the unit's host path, while files_
// looks at the unit path /home/adminupgrade_user. unit_ is declared first, so it outlives files_.
class KivUpdateFilesTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const {
    return unit_.file("home/adminupgrade_user/" + name);
  }
  void write(const std::string& name, size_t size) const {
    // The temporary stream closes at the end of the statement, so the full size is written out
    // before a test looks.
    std::ofstream(file(name), std::ios::binary) << std::string(size, 'x');
  }
  void writeAll(const std::vector<std::string>& names) const {
    for (const std::string& name : names) write(name, 10);
  }

  platform::TestUnit unit_;
  KivUpdateFiles files_;
};

TEST_F(KivUpdateFilesTest, OnlyBootWithApplicationOrTheImageAloneAreValid) {
  struct Case {
    std::vector<std::string> present;
    uint32_t fileSet;
    bool valid;
  };
  // The first eight rows run through every sum of the three bits, 0 to 7; the last has the names
  // in the wrong case, which must not count.
  const Case cases[] = {
      {{}, 0, false},
      {{"kivapp"}, 1, false},
      {{"kivboot"}, 2, false},
      {{"kivapp", "kivboot"}, 3, true},
      {{"KIV.IMG"}, 4, true},
      {{"kivapp", "KIV.IMG"}, 5, false},
      {{"kivboot", "KIV.IMG"}, 6, false},
      {{"kivapp", "kivboot", "KIV.IMG"}, 7, false},
      {{"kiv.img", "KIVAPP"}, 0, false},
  };
  for (const Case& c : cases) {
    // Without this the files of the row before would add their bits.
    UploadFolder().clear();
    writeAll(c.present);
    const uint32_t fileSet = files_.getAvailableFiles();
    EXPECT_EQ(fileSet, c.fileSet) << c.present.size() << " files";
    EXPECT_EQ(KivUpdateFiles::isValidFileSet(fileSet), c.valid) << fileSet;
  }
}

TEST_F(KivUpdateFilesTest, LinksAndFoldersDoNotCount) {
  // A real file behind the link, so that the 0 expected below is due to the link itself and not to
  // a dangling target.
  write("elsewhere", 10);
  ASSERT_EQ(::symlink("elsewhere", file("KIV.IMG").c_str()), 0);
  ASSERT_EQ(::mkdir(file("kivapp").c_str(), 0755), 0);
  EXPECT_EQ(files_.getAvailableFiles(), 0u);
  EXPECT_EQ(files_.getFileBlockCount(KivUpdateFiles::kImage), 0);
}

TEST_F(KivUpdateFilesTest, BootLoaderIsSentBeforeApplicationBeforeImage) {
  uint32_t filesLeft = 7;
  EXPECT_EQ(KivUpdateFiles::nextFile(filesLeft), KivUpdateFiles::kBootLoader);
  EXPECT_EQ(KivUpdateFiles::nextFile(filesLeft), KivUpdateFiles::kApplication);
  EXPECT_EQ(KivUpdateFiles::nextFile(filesLeft), KivUpdateFiles::kImage);
  EXPECT_EQ(KivUpdateFiles::nextFile(filesLeft), 0u);
  EXPECT_EQ(filesLeft, 0u);
  // Boot loader and application, a valid set: taking 2 out of 3 leaves 1.
  filesLeft = 3;
  EXPECT_EQ(KivUpdateFiles::nextFile(filesLeft), KivUpdateFiles::kBootLoader);
  EXPECT_EQ(filesLeft, 1u);
}

TEST_F(KivUpdateFilesTest, PathsAndDevices) {
  EXPECT_EQ(files_.getFilePath(KivUpdateFiles::kApplication), "/home/adminupgrade_user/kivapp");
  EXPECT_EQ(files_.getFilePath(KivUpdateFiles::kBootLoader), "/home/adminupgrade_user/kivboot");
  EXPECT_EQ(files_.getFilePath(KivUpdateFiles::kImage), "/home/adminupgrade_user/KIV.IMG");
  // 8 is no station file's bit, so the path is empty rather than the bare folder.
  EXPECT_EQ(files_.getFilePath(8), "");
  EXPECT_EQ(KivUpdateFiles::deviceName(1), "/dev/dlout0");
  EXPECT_EQ(KivUpdateFiles::deviceName(16), "/dev/dlout15");
}

TEST_F(KivUpdateFilesTest, BlocksAre128BytesRoundedUpAndMissingFilesCountNothing) {
  write("kivboot", 128);
  write("kivapp", 129);
  EXPECT_EQ(files_.getFileBlockCount(KivUpdateFiles::kBootLoader), 1);
  EXPECT_EQ(files_.getFileBlockCount(KivUpdateFiles::kApplication), 2);
  EXPECT_EQ(files_.getFileBlockCount(KivUpdateFiles::kImage), 0);
  EXPECT_EQ(files_.getTotalBlockCount(), 3);
  // An empty file has (0 + 127) / 128 = 0 blocks, so the total stays 1 + 2.
  write("KIV.IMG", 0);
  EXPECT_EQ(files_.getTotalBlockCount(), 3);
}

}  // namespace
}  // namespace kiv_update_files_test
