/*
 * Builds each debug message as one complete line and appends it to a log descriptor shared by the
 * threads. The flag, the main thread's id and the connection count are atomics, while a mutex
 * guards the descriptor and keeps lines from mixing. Until noteMainThread has run, every line is
 * labelled "Child".
 */
#include "dirgate/DirgateLog.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "dirgate/DirgateProgram.h"

namespace {

std::atomic<bool> gDebugLog{false};
std::atomic<long> gMainThread{0};
std::atomic<int> gOpenConnections{0};
std::mutex gLogLock;
int gLogFd = -1;  // guarded by gLogLock

long currentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Tries 100 bytes first and lets vsnprintf report the length it needs. For a 250-character message
// it returns 250, the buffer grows to 251 for the closing NUL, and the second pass trims it to
// 250.
std::string formatMessage(const char* format, va_list args) {
  std::string text(100, '\0');
  for (;;) {
    va_list copy;
    // vsnprintf uses up the list it is given, so a second pass needs a fresh copy.
    va_copy(copy, args);
    int n = vsnprintf(&text[0], text.size(), format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    text.resize(static_cast<size_t>(n) + 1);
  }
}

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is repeated; other failures drop the rest of the line.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void noteMainThread() { gMainThread = currentThreadId(); }

void setDebugEnabled(bool on) { gDebugLog = on; }
bool debugEnabled() { return gDebugLog; }

bool openDebugLog(const std::string& hostPath) {
  int fd = openPrivateFile(hostPath, O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  std::lock_guard<std::mutex> lock(gLogLock);
  if (gLogFd >= 0) ::close(gLogFd);
  gLogFd = fd;
  return true;
}

void closeDebugLog() {
  std::lock_guard<std::mutex> lock(gLogLock);
  if (gLogFd >= 0) ::close(gLogFd);
  gLogFd = -1;
}

void logDebug(const char* format, ...) {
  if (!gDebugLog) return;
  va_list args;
  va_start(args, format);
  std::string message = formatMessage(format, args);
  va_end(args);
  long tid = currentThreadId();
  std::string line =
      (tid == gMainThread ? "Parent [" : "Child [") + std::to_string(tid) + "] " + message + "\n";
  std::lock_guard<std::mutex> lock(gLogLock);
  if (gLogFd >= 0) writeAll(gLogFd, line);
}

int openConnectionCount() { return gOpenConnections; }
void addOpenConnections(int delta) { gOpenConnections += delta; }
