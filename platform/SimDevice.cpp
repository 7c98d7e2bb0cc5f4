/*
 * Gives simulated drivers their default behaviour: a handle passes requests on to its device, and
 * whatever a driver does not override fails with an errno. Results pass through logRequest, which
 * writes the log line without disturbing that errno.
 */
#include "platform/SimDevice.h"

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

class ForwardingHandle : public SimHandle {
 public:
  explicit ForwardingHandle(SimDevice& device) : device_(device) {}
  int ioctl(unsigned long request, const IoctlArg& arg) override {
    return device_.ioctl(request, arg);
  }

 private:
  // A reference, not ownership: the device must outlive the handles it has opened.
  SimDevice& device_;
};

}  // namespace

bool IoctlArg::intValue(int& out) const {
  if (byValue) {
    out = static_cast<int>(value);
    return true;
  }
  if (pointer == nullptr) {
    errno = EFAULT;
    return false;
  }
  // The address may not be aligned for an int, so the bytes are copied.
  std::memcpy(&out, pointer, sizeof out);
  return true;
}

ssize_t SimHandle::read(void*, size_t) {
  errno = EINVAL;
  return -1;
}

ssize_t SimHandle::write(const void*, size_t) {
  errno = EINVAL;
  return -1;
}

off_t SimHandle::lseek(off_t, int) {
  errno = ESPIPE;
  return -1;
}

std::shared_ptr<SimHandle> SimDevice::open(int) {
  return std::make_shared<ForwardingHandle>(*this);
}

int SimDevice::ioctl(unsigned long request, const IoctlArg&) { return unknownRequest(request); }

std::string hexText(unsigned long value) {
  char text[24];
  snprintf(text, sizeof text, "0x%08lx", value);
  return text;
}

int logRequest(LogFile& log, const std::string& device, const std::string& what, int result) {
  // Building and writing the line may change errno, so it is saved first and restored before
  // returning.
  const int error = errno;
  std::string line = device + " " + what + " -> " + std::to_string(result);
  if (result == -1) {
    const char* name = strerrorname_np(error);
    // strerrorname_np gives null for an unknown number, which is then written in decimal.
    line += std::string(" ") + (name ? name : std::to_string(error).c_str());
  }
  log.append(line);
  errno = error;
  return result;
}

int SimDevice::logged(const std::string& what, int result) {
  return logRequest(log_, name_, what, result);
}

int SimDevice::unknownRequest(unsigned long request) {
  errno = EINVAL;
  return logged("unknown request " + hexText(request), -1);
}

}  // namespace platform
