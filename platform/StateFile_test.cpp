#include "platform/StateFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/TestUnit.h"

namespace platform {
namespace state_file_test {
namespace {

ino_t inodeOf(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Writing the text the file holds already leaves the file alone (the same
// file, not a new one renamed over it); any other text replaces it.
TEST(StateFile, IsReplacedOnlyWhenItsTextChanges) {
  TestUnit unit;
  const std::string file = unit.file("var/state/probe");
  ASSERT_TRUE(writeFileAtomically(file, "on 1\n"));
  const ino_t first = inodeOf(file);

  struct Case {
    const char* text;
    bool replaced;
  };
  const Case cases[] = {{"on 1\n", false},      {"on 1", true},          {"on 1\n", true},
                        {"on 1\nmore\n", true}, {"on 1\nmore\n", false}, {"", true}};
  ino_t before = first;
  for (const Case& c : cases) {
    ASSERT_TRUE(writeFileAtomically(file, c.text)) << c.text;
    EXPECT_EQ(unit.readFile("var/state/probe"), c.text);
    EXPECT_EQ(inodeOf(file) != before, c.replaced) << "\"" << c.text << "\"";
    before = inodeOf(file);
  }
  // The writer's temporary file is named after the file and this process.
  EXPECT_EQ(inodeOf(file + ".new." + std::to_string(::getpid())), ino_t{0})
      << "no temporary file is left";
}

}  // namespace
}  // namespace state_file_test
}  // namespace platform
