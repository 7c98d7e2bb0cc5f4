// Simulated drivers of the simulated unit. A SimDevice stands for one
// device path ("/dev/ms"); opening it gives a SimHandle that the simulated
// environment keeps behind a descriptor. Every call returns what the kernel
// would: a count or 0, or -1 with errno set. Requests are logged to
// var/log/devices.log; a request code the driver does not know fails with
// EINVAL and is logged too.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/LogFile.h"

namespace platform {

// The argument of a request: an address (ioctl) or a value (ioctlValue).
struct IoctlArg {
  void* pointer = nullptr;
  unsigned long value = 0;
  bool byValue = false;

  // The int argument of a request taking one, by value or by address;
  // false (errno EFAULT) for a null address.
  bool intValue(int& out) const;
  // The record at the address; nullptr (errno EFAULT) when there is none.
  template <typename T>
  T* record() const {
    if (byValue || pointer == nullptr) {
      errno = EFAULT;
      return nullptr;
    }
    return static_cast<T*>(pointer);
  }
};

// Appends "<device> <what> -> <result>" to the log, with the errno name
// when result is -1. Returns result; errno is kept.
int logRequest(LogFile& log, const std::string& device, const std::string& what, int result);

// "0x0000abcd": a request code or offset for log lines.
std::string hexText(unsigned long value);

class SimHandle {
 public:
  virtual ~SimHandle() = default;
  virtual ssize_t read(void* buf, size_t count);
  virtual ssize_t write(const void* buf, size_t count);
  virtual off_t lseek(off_t offset, int whence);
  virtual int ioctl(unsigned long request, const IoctlArg& arg) = 0;
};

class SimDevice {
 public:
  SimDevice(std::string name, LogFile& log) : name_(std::move(name)), log_(log) {}
  virtual ~SimDevice() = default;
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // Opens the device with open(2) flags; nullptr with errno on failure. The
  // default handle passes every request to ioctl() below.
  virtual std::shared_ptr<SimHandle> open(int flags);
  virtual int ioctl(unsigned long request, const IoctlArg& arg);

  const std::string& name() const { return name_; }

 protected:
  // Logs one request: "<device> <what> -> <result>" (and the errno name
  // when result is -1; errno is kept).
  int logged(const std::string& what, int result);
  // Logs and refuses a request code the driver does not know.
  int unknownRequest(unsigned long request);

  LogFile& log() { return log_; }

 private:
  std::string name_;
  LogFile& log_;
};

}  // namespace platform
