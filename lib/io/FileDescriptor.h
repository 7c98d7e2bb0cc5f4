// An operating-system file descriptor number as a library value. -1 means
// no descriptor; any other number counts as valid. Copies copy the number;
// a FileDescriptor never closes its descriptor (the streams built on it
// do, lib/io/FileInputStream.h, lib/io/FileOutputStream.h).
//
// The three standard descriptors exist for the life of the process; they
// are constant-initialised, so no other static object can see them unbuilt,
// and defined beside the standard streams built on them (lib/lang/Sys.cpp).
#pragma once

#include "lib/lang/Object.h"

namespace classlib {

class FileDescriptor : public Object {
 public:
  constexpr FileDescriptor() = default;
  explicit constexpr FileDescriptor(int handle) : nativeHandle_(handle) {}
  FileDescriptor(const FileDescriptor& other) = default;
  FileDescriptor& operator=(const FileDescriptor& other) = default;
  ~FileDescriptor() override;

  bool valid() const { return nativeHandle_ != -1; }
  int getNativeHandle() const { return nativeHandle_; }
  void setNativeHandle(int handle) { nativeHandle_ = handle; }

  // A FileDescriptor (or derived) with the same number.
  bool equals(const Object* other) const override;
  // The number, so that equal descriptors hash alike.
  int hashCode() const override;
  // The class name, " [nativeHandle=", the number and "]".
  String toString() const override;

  static const FileDescriptor standardInput;   // 0
  static const FileDescriptor standardOutput;  // 1
  static const FileDescriptor standardError;   // 2

 private:
  int nativeHandle_ = -1;
};

}  // namespace classlib
