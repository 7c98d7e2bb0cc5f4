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
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) > limit_)
    std::rename(file_.c_str(), (file_ + ".1").c_str());
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace platform
