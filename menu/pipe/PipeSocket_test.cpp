// The two-way link over a unit's console FIFOs: it is ready once the peer
// has opened both other ends, in either order; the wait gives up after its
// limit or at once when an opener cannot open its FIFO; reads with and
// without a timeout, the writer's end, writes within their limit, a reader
// that went away; and destruction with openers still waiting.
#include "menu/pipe/PipeSocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/MainAppPipePeer.h"
#include "platform/TestUnit.h"

namespace pipe_socket_test {
namespace {

using classlib::IllegalStateException;
using classlib::IoException;
using classlib::testsupport::throwsExactly;
using menu_testsupport::MainAppPipePeer;

const char kInput[] = "/dev/serialFromMainApp";
const char kOutput[] = "/dev/serialToMainApp";
const char kInputClosed[] = "PipeSocket::waitForSocketReady: inputStream closed";
const char kOutputClosed[] = "PipeSocket::waitForSocketReady: outputStream closed";
constexpr int kLongWaitMs = 600000;

// Probed while the process has one thread.
const bool kCancellationWorks = platform::TestUnit::threadCancellationWorks();

// The ids of the process's threads.
std::set<std::string> threadIds() {
  std::set<std::string> ids;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return ids;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ids.insert(entry->d_name);
  ::closedir(tasks);
  return ids;
}

// Whether thread `id` sleeps in the kernel, as /proc shows it.
bool sleeps(const std::string& id) {
  const std::string stat = classlib::testsupport::readFile("/proc/self/task/" + id + "/stat");
  const auto nameEnd = stat.rfind(')');  // the state follows the name
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'S';
}

bool isOpen(classlib::InputStream* stream) {
  return dynamic_cast<PipeSocket::PipeStream*>(stream)->isOpen();
}

class PipeSocketTest : public ::testing::Test {
 protected:
  std::unique_ptr<PipeSocket> socket(int limitMs = kLongWaitMs) {
    return std::make_unique<PipeSocket>(kInput, kOutput, limitMs);
  }
  // A socket with both directions open to `peer`.
  std::unique_ptr<PipeSocket> linked() {
    auto s = socket();
    EXPECT_TRUE(s->waitForSocketReady());
    return s;
  }

  platform::TestUnit unit_{{"time_scale", "0.01"}};
  MainAppPipePeer peer_{unit_.folder(), MainAppPipePeer::kByHand};
};

TEST_F(PipeSocketTest, IsReadyOnceThePeerHasOpenedBothEndsInEitherOrder) {
  for (bool readEndFirst : {true, false}) {
    MainAppPipePeer peer(unit_.folder(), MainAppPipePeer::kByHand);
    auto s = socket();
    if (readEndFirst) {
      ASSERT_TRUE(peer.openReadEnd());
    } else {
      ASSERT_TRUE(peer.openWriteEnd());
      ASSERT_TRUE(MainAppPipePeer::waitUntil([&] { return isOpen(s->getInputStream()); }, 10000));
    }
    EXPECT_FALSE(s->isReady());
    ASSERT_TRUE(readEndFirst ? peer.openWriteEnd() : peer.openReadEnd());
    EXPECT_TRUE(s->waitForSocketReady());
    EXPECT_TRUE(s->isReady());
  }
}

TEST_F(PipeSocketTest, WithoutAPeerTheWaitEndsAfterItsLimit) {
  // Nobody at all, a reader only, a writer only.
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { socket(300)->waitForSocketReady(); },
                                                   kInputClosed));
  ASSERT_TRUE(peer_.openReadEnd());
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { socket(300)->waitForSocketReady(); },
                                                   kInputClosed));
  peer_.goAway();
  auto s = socket(300);
  MainAppPipePeer writer(unit_.folder(), MainAppPipePeer::kByHand);
  ASSERT_TRUE(writer.openWriteEnd());
  // The input direction checks first: it must be open before the limit can
  // name the output direction.
  ASSERT_TRUE(MainAppPipePeer::waitUntil([&] { return isOpen(s->getInputStream()); }, 10000));
  EXPECT_TRUE(
      throwsExactly<IllegalStateException>([&] { s->waitForSocketReady(); }, kOutputClosed));
}

TEST_F(PipeSocketTest, AnOpenerThatCannotOpenItsFifoEndsTheWaitAtOnce) {
  struct Case {
    const char* fifo;  // made a regular file, or removed
    bool remove;
    std::string line;
    const char* failure;
  };
  const Case cases[] = {
      {"dev/serialToMainApp", false,
       "IoException in PipeSocket::RespawnThread[]: PipeSocket::RespawnThread::run: not a pipe\n",
       kOutputClosed},
      {"dev/serialFromMainApp", true,
       "IoException in PipeSocket::RespawnThread[]: PipeSocket::RespawnThread::run\n",
       kInputClosed},
  };
  for (const Case& c : cases) {
    const std::string path = unit_.file(c.fifo);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    if (!c.remove) classlib::testsupport::writeFile(path, "");
    {
      MainAppPipePeer peer(unit_.folder());  // serves the other FIFO
      testing::internal::CaptureStdout();
      // The socket is gone, and its openers joined, before the output is taken.
      EXPECT_TRUE(throwsExactly<IllegalStateException>(
          [&] { PipeSocket(kInput, kOutput, kLongWaitMs).waitForSocketReady(); }, c.failure));
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
}

TEST_F(PipeSocketTest, ADirectionClosedWhileWaitingEndsTheWait) {
  ASSERT_TRUE(peer_.openReadEnd());
  auto s = socket();
  ASSERT_TRUE(MainAppPipePeer::waitUntil(
      [&] { return dynamic_cast<PipeSocket::PipeStream*>(s->getOutputStream())->isOpen(); },
      10000));
  s->close();
  EXPECT_TRUE(
      throwsExactly<IllegalStateException>([&] { s->waitForSocketReady(); }, kOutputClosed));
}

TEST_F(PipeSocketTest, ReadsWithAndWithoutATimeout) {
  ASSERT_TRUE(peer_.openReadEnd());
  auto s = socket();
  classlib::InputStream* in = s->getInputStream();
  uint8_t buffer[8] = {};
  // Not open yet: reading is refused, and so is writing.
  EXPECT_TRUE(throwsExactly<IllegalStateException>(
      [&] { in->read(buffer, 8); }, "PipeSocket::PipeInStream::read: pipe not open"));
  ASSERT_TRUE(peer_.openWriteEnd());
  ASSERT_TRUE(s->waitForSocketReady());

  EXPECT_EQ(s->getReadTimeout(), -1);
  EXPECT_TRUE(throwsExactly<classlib::IllegalArgumentException>([&] { s->setReadTimeout(-2); },
                                                                "PipeSocket::setReadTimeout"));
  s->setReadTimeout(0);
  EXPECT_EQ(s->getReadTimeout(), 0);
  EXPECT_TRUE(throwsExactly<classlib::InterruptedIoException>(
      [&] { in->read(buffer, 8); }, "PipeSocket::PipeInStream::waitTimeout"));
  ASSERT_TRUE(peer_.write("abc"));
  s->setReadTimeout(1000);
  EXPECT_EQ(in->read(buffer, 8), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
  ASSERT_TRUE(peer_.write("z"));
  s->setReadTimeout(-1);
  EXPECT_EQ(in->read(), 'z');
  EXPECT_EQ(in->available(), 0);
}

TEST_F(PipeSocketTest, TheWritersEndReadsAsTheEndOfTheStream) {
  auto s = std::make_unique<PipeSocket>(kInput, kOutput, kLongWaitMs);
  {
    MainAppPipePeer peer(unit_.folder());
    ASSERT_TRUE(s->waitForSocketReady());
  }
  uint8_t byte = 0;
  EXPECT_EQ(s->getInputStream()->read(&byte, 1), -1);
  EXPECT_EQ(s->getInputStream()->read(&byte, 0), 0);
  EXPECT_TRUE(throwsExactly<IoException>([&] { s->getInputStream()->read(); },
                                         "PipeSocket::PipeInStream::read"));
}

TEST_F(PipeSocketTest, WritesReachThePeerAndFailOnceItHasGone) {
  auto s = socket();
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_TRUE(throwsExactly<IoException>([&] { s->getOutputStream()->write(bytes, 3); },
                                         "PipeSocket::PipeOutStream::write: pipe not open"));
  ASSERT_TRUE(peer_.openReadEnd());
  ASSERT_TRUE(peer_.openWriteEnd());
  ASSERT_TRUE(s->waitForSocketReady());
  s->getOutputStream()->write(bytes, 3);
  s->getOutputStream()->write(0x104);
  ASSERT_TRUE(peer_.waitForBytes(4));
  EXPECT_EQ(peer_.received(), std::string("\x01\x02\x03\x04", 4));

  // No reader any more: the write fails and the process lives on.
  peer_.goAway();
  EXPECT_TRUE(throwsExactly<IoException>([&] { s->getOutputStream()->write(bytes, 3); },
                                         "PipeSocket::PipeOutStream::write"));
  EXPECT_TRUE(throwsExactly<classlib::NullPointerException>(
      [&] { s->getOutputStream()->write(nullptr, 1); }, "PipeSocket::PipeOutStream::write"));
}

TEST_F(PipeSocketTest, AWriteThatFindsNoRoomEndsAtItsLimit) {
  // A reader that never reads: the pipe fills up.
  const int reader = ::open(unit_.file("dev/serialToMainApp").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto s = socket();
  ASSERT_TRUE(peer_.openWriteEnd());
  ASSERT_TRUE(s->waitForSocketReady());
  const std::string block(4096, 'x');
  const auto fill = [&] {
    for (int i = 0; i < 1024; ++i)
      s->getOutputStream()->write(reinterpret_cast<const uint8_t*>(block.data()), 4096);
  };
  EXPECT_TRUE(throwsExactly<IoException>(fill, "PipeSocket::PipeOutStream::write"));
  ::close(reader);
}

TEST_F(PipeSocketTest, DestructionReleasesOpenersStillWaiting) {
  // Neither end opened by anyone, then only one of them.
  socket().reset();
  ASSERT_TRUE(peer_.openReadEnd());
  auto s = socket();
  ASSERT_TRUE(MainAppPipePeer::waitUntil(
      [&] { return dynamic_cast<PipeSocket::PipeStream*>(s->getOutputStream())->isOpen(); },
      10000));
  s.reset();
  // The released ends were not handed over: the peer read nothing.
  EXPECT_EQ(peer_.received(), "");
}

TEST_F(PipeSocketTest, AnOpenerDestroyedWhileItsOpenWaitsEndsBeforeItsMembersGo) {
  // Nobody opens the other end: only the destructor ends the open. The
  // thread read the opener's path before it waited, so it must be joined
  // before the path goes (the thread sanitizer reports the race otherwise).
  if (!kCancellationWorks) GTEST_SKIP() << "threads cannot be cancelled here";
  PipeSocket::PipeInStream stream;
  const std::set<std::string> before = threadIds();
  auto opener = std::make_unique<PipeSocket::RespawnThread>(&stream, kInput, O_RDONLY);
  opener->start();
  std::string id;
  ASSERT_TRUE(MainAppPipePeer::waitUntil(
      [&] {
        for (const std::string& now : threadIds())
          if (!before.count(now)) id = now;
        return !id.empty() && sleeps(id);
      },
      10000));
  opener.reset();
  EXPECT_EQ(threadIds().count(id), 0u) << "joined";
  EXPECT_FALSE(stream.isOpen()) << "nothing handed over";
}

}  // namespace
}  // namespace pipe_socket_test
