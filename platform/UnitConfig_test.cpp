#include "platform/UnitConfig.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/TestUnit.h"

namespace platform {
namespace unit_config_test {
namespace {

// Writes `text` over the file in place (same inode).
void overwrite(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::trunc);
  out << text;
}

timespec modified(const std::string& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_mtim;
}

void setModified(const std::string& file, timespec when) {
  const timespec times[2] = {when, when};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// The file is parsed again only when it changed: a rewrite that keeps the
// file, its size and its modification time is not seen, a new modification
// time is, and so is a new file or one of another size.
TEST(UnitConfig, ReadsTheFileAgainOnlyWhenItsModificationTimeOrSizeChanges) {
  TestUnit unit;
  const std::string file = unit.file("var/test.conf");
  overwrite(file, "board_rev=1\n");
  UnitConfig config(file);
  ASSERT_EQ(config.getInt("board_rev", 0), 1);

  const timespec first = modified(file);
  overwrite(file, "board_rev=2\n");
  setModified(file, first);
  EXPECT_EQ(config.getInt("board_rev", 0), 1) << "unchanged stamp: the kept values";

  timespec later = first;
  later.tv_sec += 1;
  setModified(file, later);
  EXPECT_EQ(config.getInt("board_rev", 0), 2) << "new modification time";

  overwrite(file, "board_rev=33\n");
  setModified(file, later);
  EXPECT_EQ(config.getInt("board_rev", 0), 33) << "new size";

  ASSERT_TRUE(config.set("board_rev", "4"));
  EXPECT_EQ(config.getInt("board_rev", 0), 4) << "set() writes a new file";

  ASSERT_EQ(::unlink(file.c_str()), 0);
  EXPECT_EQ(config.getInt("board_rev", 7), 7) << "file gone";
}

}  // namespace
}  // namespace unit_config_test
}  // namespace platform
