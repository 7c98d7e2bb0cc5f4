// FileInputStream on a simulated unit: files of known length, descriptor
// streams without one, refused opens (a FIFO must not block the open),
// injected faults, and who closes which descriptor.
#include "lib/io/FileInputStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "lib/lang/Exception.h"
#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/Unprivileged.h"
#include "platform/TestUnit.h"

namespace classlib {
namespace file_input_stream_test {
namespace {

using testsupport::asUnprivilegedUser;
using testsupport::descriptorOf;
using testsupport::isOpen;
using testsupport::nextDescriptor;
using testsupport::throwsExactly;
using testsupport::writeFile;

TEST(FileInputStream, FileEndsAtTheLengthSeenWhenOpened) {
  platform::TestUnit unit;
  writeFile(unit.file("tmp/empty"), "");
  writeFile(unit.file("tmp/five"), "abcde");
  // A read that reached the system would fail: the ends below need none.
  unit.faults().add({platform::FaultOp::Read, "/tmp/empty", 0, 0, -1, EIO});
  // The stream starts with a remaining count of 0, so even the first read is answered without the
  // system.
  FileInputStream empty(String("/tmp/empty"));
  EXPECT_EQ(empty.available(), 0);
  EXPECT_EQ(empty.read(), -1);

  FileInputStream five(File(String("/tmp/five")));
  EXPECT_EQ(five.available(), 5);
  uint8_t buffer[10] = {};
  // Ten bytes are asked for and five come back; the count drops from 5 to 0, so both later reads
  // give -1.
  EXPECT_EQ(five.read(buffer, 10), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "abcde");
  EXPECT_EQ(five.available(), 0);
  EXPECT_EQ(five.read(buffer, 10), -1);
  EXPECT_EQ(five.read(), -1);

  FileInputStream growing(String("/tmp/five"));
  std::ofstream(unit.file("tmp/five"), std::ios::app) << "fgh";
  // The count was fixed at 5 by the open: this read leaves 2, and the two single bytes leave 1 and
  // 0.
  EXPECT_EQ(growing.read(buffer, 3), 3);
  EXPECT_EQ(growing.read(), 'd');
  EXPECT_EQ(growing.read(), 'e');
  EXPECT_EQ(growing.available(), 0);
  EXPECT_EQ(growing.read(), -1);  // "fgh" came after the open
}

TEST(FileInputStream, DescriptorStreamHasNoKnownLength) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_EQ(::write(pipeEnds[1], "abcd", 4), 4);
  ::close(pipeEnds[1]);
  // With the write end closed, the four bytes are followed by a real end of input; otherwise the
  // read at the end would wait.
  FileInputStream stream(descriptorOf(pipeEnds[0]));
  EXPECT_EQ(stream.available(), -1);
  EXPECT_EQ(stream.read(), 'a');
  uint8_t buffer[8];
  EXPECT_EQ(stream.read(buffer, 8), 3);
  // From -1, the single byte leads to -2 and the three bytes to -5.
  EXPECT_EQ(stream.available(), -5);
  EXPECT_EQ(stream.read(buffer, 8), 0);  // the end of input: 0, never -1
  // The system's 0 at the end is not the one byte asked for, so this form throws where the buffer
  // form returns 0.
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.read(); }, "FileInputStream::read"));
  EXPECT_TRUE(throwsExactly<IoException>([] { FileInputStream unopened{FileDescriptor()}; },
                                         "FileInputStream::<init>(FileDescriptor)"));
}

TEST(FileInputStream, OpensOnlyRegularFilesWithoutBlocking) {
  platform::TestUnit unit;
  ASSERT_EQ(::mkfifo(unit.file("tmp/fifo").c_str(), 0600), 0);
  // The number the next open is expected to get; after each refusal it must be closed again, or
  // the constructor leaked it.
  const int fd = nextDescriptor();
  ::alarm(20);  // a blocking open of the FIFO, which has no writer, would wait forever
  EXPECT_TRUE(throwsExactly<IoException>([] { FileInputStream(String("/tmp/fifo")); },
                                         "FileInputStream::init: not a regular file"));
  ::alarm(0);
  EXPECT_FALSE(isOpen(fd));
  // A folder can be opened for reading, so it is the check of the file type that refuses it.
  EXPECT_TRUE(throwsExactly<IoException>([] { FileInputStream(String("/tmp")); },
                                         "FileInputStream::init: not a regular file"));
  EXPECT_FALSE(isOpen(fd));
  // A missing path fails in the open itself, hence the other message.
  EXPECT_TRUE(throwsExactly<IoException>([] { FileInputStream(String("/tmp/missing")); },
                                         "FileInputStream::init: open"));

  // An opened file reads blocking again and is not inherited by programs.
  writeFile(unit.file("tmp/f"), "x");
  FileInputStream stream(String("/tmp/f"));
  // Shows that fd really is the number an open gets here, without which the checks for a leak
  // above would prove nothing.
  ASSERT_TRUE(isOpen(fd));
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST(FileInputStream, InjectedFaultsReachTheStream) {
  platform::TestUnit unit;
  writeFile(unit.file("tmp/f"), "abc");
  // This fault hits a single open: were it to last, the plain open further down would fail too.
  // EACCES alone selects SecurityException.
  unit.faults().add({platform::FaultOp::Open, "/tmp/f", 0, 0, 1, EACCES});
  EXPECT_TRUE(throwsExactly<SecurityException>([] { FileInputStream(String("/tmp/f")); },
                                               "FileInputStream::init: open"));
  // Another error from the same call, here too many open files, must give the general IoException.
  unit.faults().add({platform::FaultOp::Open, "/tmp/f", 0, 0, 1, EMFILE});
  EXPECT_TRUE(throwsExactly<IoException>([] { FileInputStream(String("/tmp/f")); },
                                         "FileInputStream::init: open"));
  FileInputStream stream(String("/tmp/f"));
  unit.faults().add({platform::FaultOp::Read, "/tmp/f", 0, 0, 1, EIO});
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.read(); }, "FileInputStream::read"));
  unit.faults().add({platform::FaultOp::Read, "/tmp/f", 0, 0, 1, EIO});
  uint8_t buffer[4];
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.read(buffer, 4); }, "FileInputStream::read"));
  // A failed read never reaches consumed() and moves no file position, so all three bytes are
  // still there.
  EXPECT_EQ(stream.read(buffer, 4), 3);  // nothing was lost
}

TEST(FileInputStream, UnreadableFileIsRefusedForPermission) {
  platform::TestUnit unit;
  // Other users must be able to search the folder; otherwise the open would fail with the same
  // error for the folder's sake and not the file's.
  ASSERT_EQ(::chmod(unit.folder().c_str(), 0755), 0);
  writeFile(unit.file("tmp/secret"), "x");
  ASSERT_EQ(::chmod(unit.file("tmp/secret").c_str(), 0600), 0);
  // The superuser passes permission checks, so the open has to be tried as an ordinary user.
  EXPECT_TRUE(asUnprivilegedUser([] {
    return throwsExactly<SecurityException>([] { FileInputStream(String("/tmp/secret")); },
                                            "FileInputStream::init: open");
  }));
}

TEST(FileInputStream, StreamClosesItsDescriptorOnceButNeverStandardInput) {
  platform::TestUnit unit;
  writeFile(unit.file("tmp/f"), "abc");
  const int fd = nextDescriptor();
  {
    FileInputStream stream(String("/tmp/f"));
    ASSERT_TRUE(isOpen(fd));
    stream.close();
    EXPECT_FALSE(isOpen(fd));
    stream.close();
    // The count is still 3 after the close, so the read is not answered as a known end; it goes to
    // the system with -1 and fails.
    EXPECT_TRUE(throwsExactly<IoException>([&] { stream.read(); }, "FileInputStream::read"));
  }
  { FileInputStream input(FileDescriptor::standardInput); }
  EXPECT_TRUE(isOpen(0));

  // A second number for the same input. The destructor compares numbers, not what they refer to,
  // so this one is closed while 0 stays open.
  const int pipeFd = ::dup(0);
  { FileInputStream stream(descriptorOf(pipeFd)); }
  EXPECT_FALSE(isOpen(pipeFd));

  // A close the system refuses still gives the number up: it is never
  // closed a second time, when it may name another file.
  const int unused = nextDescriptor();
  // The number is not open but is not -1 either, so the constructor accepts it and the system
  // refuses the close.
  FileInputStream stale(descriptorOf(unused));
  EXPECT_TRUE(throwsExactly<IoException>([&] { stale.close(); }, "FileInputStream::close"));
  // The failed close has already cleared the number, so this call returns without reaching the
  // system.
  stale.close();
}

}  // namespace
}  // namespace file_input_stream_test
}  // namespace classlib
