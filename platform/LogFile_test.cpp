#include "platform/LogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/TestUnit.h"

namespace platform {
namespace log_file_test {
namespace {

long sizeOf(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// However many lines come, the log keeps the newest ones in itself and in
// one older file, each at most a line past the limit.
TEST(LogFile, StaysWithinTwiceItsLimitWhateverIsWritten) {
  TestUnit unit;
  const std::string file = unit.file("var/log/flood.log");
  constexpr long kLimit = 1000;
  const std::string line(49, 'x');  // 50 bytes with the line end
  LogFile log(file, kLimit);
  for (int i = 0; i < 1000; ++i) log.appendRaw(line);
  log.appendRaw("last");

  EXPECT_LE(sizeOf(file), kLimit + 50);
  EXPECT_GT(sizeOf(file + ".1"), kLimit);
  EXPECT_LE(sizeOf(file + ".1"), kLimit + 50);
  EXPECT_EQ(sizeOf(file + ".2"), -1);
  const std::string text = unit.readFile("var/log/flood.log");
  EXPECT_EQ(text.substr(text.size() - 5), "last\n");
}

}  // namespace
}  // namespace log_file_test
}  // namespace platform
