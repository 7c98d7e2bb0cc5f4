// Runs a check as an unprivileged user, for the permission cases of tests
// that run as root: the check runs in a forked child that has dropped to
// user and group 65534 with no supplementary groups. The check returns a
// ::testing::AssertionResult; the child reports a failure's message back
// and exits without running exit handlers.
//
//   EXPECT_TRUE(asUnprivilegedUser([] {
//     return throwsExactly<SecurityException>([] { File("/root/x").exists(); }, "File::exists");
//   }));
//
// Folders the check reaches must be searchable by others.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace classlib::testsupport {

inline constexpr uid_t kUnprivilegedId = 65534;

template <typename Check>
::testing::AssertionResult asUnprivilegedUser(Check&& check) {
  int report[2];
  if (::pipe(report) != 0) return ::testing::AssertionFailure() << "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) {
    ::close(report[0]);
    std::string verdict;
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
        ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
      verdict = "could not drop privileges";
    } else {
      const ::testing::AssertionResult result = check();
      if (!result) verdict = std::string("failed: ") + result.message();
    }
    const bool written = verdict.empty() || ::write(report[1], verdict.data(), verdict.size()) >= 0;
    ::_exit(verdict.empty() && written ? 0 : 1);
  }
  ::close(report[1]);
  std::string message;
  char chunk[256];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) message.append(chunk, n);
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "as user " << kUnprivilegedId << ": " << message;
}

}  // namespace classlib::testsupport
