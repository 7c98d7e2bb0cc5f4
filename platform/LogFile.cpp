/*
 * Appends lines to a log that other writers may move away at any moment. Each append therefore
 * looks up the name again before writing, and reopens the file when needed. The mutex keeps that
 * check and the write together among threads sharing the object.
 */
#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/NoCancel.h"

namespace platform {

LogFile::LogFile(std::string file, size_t limit) : file_(std::move(file)), limit_(limit) {}

LogFile::~LogFile() { closeLocked(); }

std::string LogFile::timestamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  char text[40];
  const size_t used = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  snprintf(text + used, sizeof text - used, ".%03ld", now.tv_nsec / 1000000);
  return text;
}

void LogFile::append(const std::string& line) { appendRaw(timestamp() + " " + line); }

void LogFile::appendRaw(const std::string& line) {
  const NoCancel whole;
  std::lock_guard<std::mutex> hold(lock_);
  openCurrentLocked();
  if (fd_ < 0) return;
  const std::string text = line + "\n";
  ssize_t ignored = ::write(fd_, text.data(), text.size());
  (void)ignored;
}

void LogFile::openCurrentLocked() {
  struct stat st {};
  const bool exists = ::stat(file_.c_str(), &st) == 0;
  // The size is tested before the new line is added: with a limit of 1000 and 50-byte lines, a
  // file of 1000 still takes one and is moved at 1050. The rename replaces an older ".1".
  if (exists && static_cast<size_t>(st.st_size) > limit_) {
    std::rename(file_.c_str(), (file_ + ".1").c_str());
  } else if (exists && fd_ >= 0 && st.st_dev == device_ && st.st_ino == inode_) {
    return;
  }
  closeLocked();
  fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  // Device and inode together identify the opened file, which the next call compares with what the
  // name leads to.
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
}

void LogFile::closeLocked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
