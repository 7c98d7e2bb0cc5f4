// Test support: whether this runtime can cancel a thread blocked in a system
// call. The unit's kernel can; qemu-user, which runs the PowerPC test build,
// cannot unwind out of its signal frames and aborts the process instead.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

inline bool canCancelBlockedThreads() {
#if defined(__powerpc__)
  static const bool can = [] {
    const pid_t child = fork();
    if (child == 0) {
      dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);  // qemu reports the abort there
      pthread_t id;
      pthread_create(
          &id, nullptr,
          [](void*) -> void* {
            for (;;) pause();
          },
          nullptr);
      usleep(50000);
      pthread_cancel(id);
      pthread_join(id, nullptr);
      _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }();
  return can;
#else
  return true;
#endif
}

#define SKIP_UNLESS_BLOCKED_THREADS_CANCEL() \
  if (!canCancelBlockedThreads())            \
  GTEST_SKIP() << "this runtime cannot cancel a thread blocked in a system call"
