// Sys: the standard streams reach descriptors 0, 1 and 2 (checked in a
// child process whose descriptors are pipes), what is still buffered is
// written at exit, and the millisecond clock follows the unit's time.
#include "lib/lang/Sys.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/Env.h"
#include "platform/TestUnit.h"

namespace classlib {
namespace sys_test {
namespace {

struct ChildRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  ::close(fd);
  return text;
}

// Runs `body` in a child whose standard input holds `input` and whose
// output and error are collected. A body that returns exits with 99.
template <typename Body>
ChildRun runWithStandardPipes(const std::string& input, Body body) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    body();
    ::_exit(99);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ChildRun run;
  if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return {};
  ::close(in[1]);
  run.out = drain(out[0]);
  run.err = drain(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}

TEST(Sys, PrintedTextIsFlushedAtOnceSingleBytesWaitInTheBuffer) {
  const ChildRun run = runWithStandardPipes("", [] {
    Sys::out->print(String("line\n"));
    Sys::err->print(String("no line end"));
    Sys::out->write('x');
    ::_exit(0);  // no exit handlers: what is still buffered is lost
  });
  EXPECT_EQ(run.out, "line\n");
  EXPECT_EQ(run.err, "no line end");
}

TEST(Sys, ExitWritesWhatIsStillBuffered) {
  const ChildRun run = runWithStandardPipes("", [] {
    Sys::out->write('x');
    Sys::err->write('!');
    Sys::exit();
  });
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "x");
  EXPECT_EQ(run.err, "!");
}

TEST(Sys, ReturningFromTheProgramWritesTheRestToo) {
  const ChildRun run = runWithStandardPipes("", [] {
    Sys::out->write('y');
    std::exit(5);
  });
  EXPECT_EQ(run.exitStatus, 5);
  EXPECT_EQ(run.out, "y");
}

TEST(Sys, InputReadsDescriptorZero) {
  const ChildRun run = runWithStandardPipes("ab", [] {
    // The menu build reads the descriptor itself; the application build's
    // buffer refills only with what the descriptor stream reports as
    // available, which is never a positive count.
    const int first = Sys::in->read();
    const int second = Sys::in->read();
    Sys::out->print(String(first) + " " + String(second));
    Sys::exit();
  });
  EXPECT_EQ(run.out, kMenuBuild ? "97 98" : "-1 -1");
}

TEST(Sys, MillisecondsFollowTheUnitsClockIn32Bits) {
  platform::TestUnit unit({{"time_scale", "0.01"}});
  const uint32_t before = Sys::currentTimeMillis();
  platform::env().sleepMs(1500);
  const uint32_t elapsed = Sys::currentTimeMillis() - before;  // across a wrap as well
  EXPECT_GE(elapsed, 1500u);
  EXPECT_LT(elapsed, 1500u + 600000u);
}

}  // namespace
}  // namespace sys_test
}  // namespace classlib
