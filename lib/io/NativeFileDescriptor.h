// The descriptor that code outside the library makes: empty at first, then
// given a descriptor it opened itself (through platform::Env) and handed to
// streams, which take over closing it. The same value as FileDescriptor;
// its text form names its own class.
//
//   NativeFileDescriptor device;
//   device.setNativeHandle(platform::env().open("/dev/i2c1a", O_RDWR));
//   FileInputStream in(device);  // closes the device when done
#pragma once

#include "lib/io/FileDescriptor.h"

namespace classlib {

class NativeFileDescriptor : public FileDescriptor {
 public:
  NativeFileDescriptor() = default;
  NativeFileDescriptor(const NativeFileDescriptor& other) = default;
  explicit NativeFileDescriptor(const FileDescriptor& other) : FileDescriptor(other) {}
  NativeFileDescriptor& operator=(const NativeFileDescriptor& other) = default;
  ~NativeFileDescriptor() override;
};

}  // namespace classlib
