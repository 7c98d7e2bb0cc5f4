// FileOutputStream on a simulated unit: creating and truncating with the
// right modes, appending (application build), all-or-nothing writes under
// injected faults, refused opens, and who closes which descriptor.
#include "lib/io/FileOutputStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lib/lang/Exception.h"
#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/Unprivileged.h"
#include "platform/TestUnit.h"

namespace classlib {
namespace file_output_stream_test {
namespace {

using testsupport::asUnprivilegedUser;
using testsupport::descriptorOf;
using testsupport::isOpen;
using testsupport::nextDescriptor;
using testsupport::readFile;
using testsupport::throwsExactly;
using testsupport::writeFile;

// The operation named in the exception text depends on the build, so the refused opens are
// compared with this instead of a literal.
const char* const kOpening = kMenuBuild ? "FileOutputStream::open" : "FileOutputStream::init";

// Gives 0 when stat() fails, which matches neither mode expected below, so a missing file fails
// the check. The mask drops the file type bits.
mode_t permissionsOf(const std::string& machinePath) {
  struct stat info {};
  return ::stat(machinePath.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void writeText(OutputStream& stream, const std::string& text) {
  stream.write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

TEST(FileOutputStream, CreatesWithMode0640OrTruncatesKeepingTheMode) {
  platform::TestUnit unit;
  // With nothing masked the creation mode arrives whole; a umask of 077 would turn 0640 into 0600.
  // The mask belongs to the process, so it is put back at the end.
  const mode_t saved = ::umask(0);
  // Must be asked for right before the stream opens: the close-on-exec check takes this number to
  // be the stream's, and another open in between would shift it.
  const int fd = nextDescriptor();
  {
    FileOutputStream created(File(String("/tmp/new")));
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    writeText(created, "abc");
    created.write(0x144);  // the low 8 bits: 'D'
    // A write of length 0 must succeed and add nothing.
    writeText(created, "");
  }
  EXPECT_EQ(readFile(unit.file("tmp/new")), "abcD");
  EXPECT_EQ(permissionsOf(unit.file("tmp/new")), 0640u);

  writeFile(unit.file("tmp/old"), std::string(100, 'x'));
  // 0604 differs from 0640, so applying the creation mode to an existing file would show.
  ASSERT_EQ(::chmod(unit.file("tmp/old").c_str(), 0604), 0);
  { FileOutputStream truncated(String("/tmp/old")); }
  EXPECT_EQ(readFile(unit.file("tmp/old")), "");
  EXPECT_EQ(permissionsOf(unit.file("tmp/old")), 0604u);
  ::umask(saved);
}

#if CLASSLIB_APP
TEST(FileOutputStream, AppendsWhenAsked) {
  platform::TestUnit unit;
  writeFile(unit.file("tmp/log"), "one ");
  {
    FileOutputStream log(File(String("/tmp/log")), true);
    writeText(log, "two");
  }
  EXPECT_EQ(readFile(unit.file("tmp/log")), "one two");
}
#endif

TEST(FileOutputStream, FailedOrShortWritesThrowAndTheStreamStaysOpen) {
  platform::TestUnit unit;
  FileOutputStream stream(String("/tmp/f"));
  // ENOSPC makes the whole write fail; no byte of this first "abc" is in the final contents.
  unit.faults().add({platform::FaultOp::Write, "/tmp/f", 0, 0, 1, ENOSPC});
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { writeText(stream, "abc"); }, "FileOutputStream::write"));
  // Here the write takes two of the three bytes and reports no error number, so only the count
  // reveals the failure.
  unit.faults().add({platform::FaultOp::Write, "/tmp/f", 0, 0, 1, 0, 2});
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { writeText(stream, "abc"); }, "FileOutputStream::write"));
  writeText(stream, "d");
  stream.close();
  EXPECT_EQ(readFile(unit.file("tmp/f")), "abd");  // the short write's two bytes, then "d"
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { writeText(stream, "e"); }, "FileOutputStream::write"));
  stream.close();
}

TEST(FileOutputStream, RefusedOpensThrow) {
  platform::TestUnit unit;
  // Lets the unprivileged user pass through the unit's folder, so that the refusal comes from
  // /tmp/fixed itself.
  ASSERT_EQ(::chmod(unit.folder().c_str(), 0755), 0);
  const std::string opening = kOpening;
  // Running out of descriptors is no refusal of permission, hence IoException.
  unit.faults().add({platform::FaultOp::Open, "/tmp/f", 0, 0, 1, EMFILE});
  EXPECT_TRUE(throwsExactly<IoException>([] { FileOutputStream(String("/tmp/f")); }, opening));
  EXPECT_TRUE(
      throwsExactly<IoException>([] { FileOutputStream(String("/tmp/missing/f")); }, opening));
  EXPECT_TRUE(throwsExactly<IoException>([] { FileOutputStream unopened{FileDescriptor()}; },
                                         "FileOutputStream::<init>(FileDescriptor )"));
  ASSERT_EQ(::mkdir(unit.file("tmp/fixed").c_str(), 0755), 0);
  // The superuser passes permission checks, so the refusal needs another user: mode 0755 lets
  // others enter the folder but not create in it.
  EXPECT_TRUE(asUnprivilegedUser([&] {
    return throwsExactly<SecurityException>([] { FileOutputStream(String("/tmp/fixed/f")); },
                                            opening);
  }));
}

TEST(FileOutputStream, StreamClosesItsDescriptorOnceButNeverStandardOutputs) {
  platform::TestUnit unit;
  { FileOutputStream output(FileDescriptor::standardOutput); }
  { FileOutputStream error(FileDescriptor::standardError); }
  EXPECT_TRUE(isOpen(1));
  EXPECT_TRUE(isOpen(2));

  // The duplicate leads to the same output under its own number, and the stream must close it: the
  // exception covers the standard descriptors, not what they refer to.
  const int callers = ::dup(1);
  { FileOutputStream stream(descriptorOf(callers)); }
  EXPECT_FALSE(isOpen(callers));

  // A close the system refuses still gives the number up.
  FileOutputStream stale(descriptorOf(nextDescriptor()));
  // The number is not open, so the system refuses the close.
  EXPECT_TRUE(throwsExactly<IoException>([&] { stale.close(); }, "FileOutputStream::close"));
  // Must not try the number again, since by then another open could have received it.
  stale.close();
}

}  // namespace
}  // namespace file_output_stream_test
}  // namespace classlib
