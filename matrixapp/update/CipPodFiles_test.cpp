// The pod files: the set found in the upload folder, the order they are
// sent in, their sector counts and the loader's 16-bit sector limit.
#include "matrixapp/update/CipPodFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/TestUnit.h"

namespace cip_pod_files_test {
namespace {

class CipPodFilesTest : public ::testing::Test {
 protected:
  // A file of `size` bytes in the upload folder (sparse beyond its start).
  void put(const std::string& name, off_t size) {
    const std::string path = unit.file("home/adminupgrade_user/" + name);
    std::ofstream(path) << "x";
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
  }

  platform::TestUnit unit;
  CipPodFiles files{UploadFolder()};
};

TEST_F(CipPodFilesTest, SetsAreValidOnlyWithTheApplication) {
  for (int32_t set = 0; set < 8; ++set)
    EXPECT_EQ(CipPodFiles::isValidFileSet(set), (set & 1) == 1) << set;
  int32_t left = 7;
  EXPECT_EQ(CipPodFiles::nextFile(left), CipPodFiles::kBootLoader);
  EXPECT_EQ(CipPodFiles::nextFile(left), CipPodFiles::kApplication);
  EXPECT_EQ(CipPodFiles::nextFile(left), CipPodFiles::kFpga);
  EXPECT_EQ(CipPodFiles::nextFile(left), 0);
  EXPECT_EQ(CipPodFiles::getFileEntry(8).bit, 0);
  EXPECT_STREQ(CipPodFiles::getFileEntry(8).name, "");
}

TEST_F(CipPodFilesTest, CountsWholeAndShortSectors) {
  const struct {
    off_t size;
    uint64_t sectors;
  } cases[] = {{1, 1}, {128, 1}, {129, 2}, {off_t{65536} * 128, 65536}};
  for (const auto& c : cases) {
    put("cipapp", c.size);
    EXPECT_EQ(files.getFileSectorCount(CipPodFiles::kApplication), c.sectors) << c.size;
  }
  put("cipfpga", 300);
  EXPECT_EQ(files.getTotalSectorCount(), 65536u + 3u);
  EXPECT_EQ(files.getAvailableFiles(), CipPodFiles::kApplication | CipPodFiles::kFpga);
}

TEST_F(CipPodFilesTest, AFileBeyondTheLoadersSectorsRefusesTheSet) {
  put("cipapp", off_t{65536} * 128);
  put("cipboot", off_t{65536} * 128 + 1);
  EXPECT_EQ(files.getAvailableFiles(), 0);
  EXPECT_LT(files.openFile(CipPodFiles::kBootLoader), 0);
  EXPECT_EQ(errno, EFBIG);
  const int fd = files.openFile(CipPodFiles::kApplication);
  EXPECT_GE(fd, 0);
  ::close(fd);
}

}  // namespace
}  // namespace cip_pod_files_test
