// FileWriter on a simulated unit: truncating, writing, and closing the file
// it owns with or without close().
#include "lib/menu/FileWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lib/lang/Exception.h"
#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "platform/TestUnit.h"

namespace classlib {
namespace file_writer_test {
namespace {

using testsupport::nextDescriptor;
using testsupport::readFile;
using testsupport::throwsExactly;
using testsupport::writeFile;

TEST(FileWriter, TruncatesAndWritesTheFile) {
  platform::TestUnit unit;
  // The old text is longer than the new one, so leftovers would show if opening did not truncate
  // the file.
  writeFile(unit.file("var/run/menu.pid"), "an older and longer text");
  FileWriter writer(File(String("/var/run/menu.pid")));
  writer.write(String("1234"));
  writer.write('\n');
  writer.flush();
  writer.close();
  EXPECT_EQ(readFile(unit.file("var/run/menu.pid")), "1234\n");
  EXPECT_TRUE(throwsExactly<IoException>([&] { writer.write('x'); },
                                         "OutputStreamWriter::checkStatus: writer closed"));
}

TEST(FileWriter, DestroyingTheWriterClosesTheFile) {
  platform::TestUnit unit;
  // The number the next opened file will get, which lets the test watch the writer's descriptor
  // from outside.
  const int fd = nextDescriptor();
  {
    FileWriter writer(File(String("/tmp/f")));
    writer.write(String("x"));
    // F_GETFD returns -1 for a descriptor that is not open, so this shows the file is held open.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  // The text arrived although neither flush() nor close() was called.
  EXPECT_EQ(readFile(unit.file("tmp/f")), "x");
  EXPECT_TRUE(throwsExactly<IoException>([] { FileWriter(File(String("/tmp/none/f"))); },
                                         "FileOutputStream::open"));
  // The same number is still the next one, so the failed open left no descriptor behind.
  EXPECT_EQ(nextDescriptor(), fd);
}

}  // namespace
}  // namespace file_writer_test
}  // namespace classlib
