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

// Writers in several processes share the log: when one moves the full file
// away, the others' next lines go to the new file, not the moved one.
TEST(LogFile, EveryWriterFollowsTheFileWhenAnotherMovesItAway) {
  TestUnit unit;
  const std::string file = unit.file("var/log/shared.log");
  constexpr long kLimit = 100;
  LogFile first(file, kLimit);
  LogFile second(file, kLimit);
  second.appendRaw("second, before");
  for (int i = 0; i < 3; ++i) first.appendRaw(std::string(49, 'x'));
  first.appendRaw("first, after the move");
  second.appendRaw("second, after the move");

  EXPECT_EQ(unit.readFile("var/log/shared.log"),
            std::string(49, 'x') + "\nfirst, after the move\nsecond, after the move\n");
  EXPECT_EQ(unit.readFile("var/log/shared.log.1").rfind("second, before\n", 0), 0u);
}

}  // namespace
}  // namespace log_file_test
}  // namespace platform
