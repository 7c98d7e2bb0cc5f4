/*
 * Wraps one data-link descriptor as a byte stream, each call making one request to
 * platform::env(). Both reads test the closed flag first, then sort the driver's result three
 * ways: 0 is a time-out, below 0 a system error with its text, above 0 data. close() changes
 * nothing but that flag, so a read already inside the driver is not ended by it.
 */
#include "matrixapp/update/engine/DataLinkInputStream.h"

#include <cerrno>

#include "lib/lang/Exception.h"
#include "matrixapp/update/engine/SystemErrorText.h"
#include "platform/DeviceRequests.h"
#include "platform/Env.h"

using classlib::InterruptedIoException;
using classlib::IoException;
using classlib::String;

DataLinkInputStream::DataLinkInputStream(const classlib::FileDescriptor& descriptor)
    : descriptor_(descriptor) {
  if (!descriptor.valid()) throw new IoException("DataLinkInputStream<init>");
}

DataLinkInputStream::~DataLinkInputStream() = default;

void DataLinkInputStream::checkStatus() const {
  if (closed_) throw new IoException("DataLinkInputStream::checkStatus: data link closed");
}

int DataLinkInputStream::available() {
  // The request's result is itself the count of waiting bytes, so -1 is the one value that means
  // failure.
  const int waiting = platform::env().ioctlValue(descriptor_.getNativeHandle(),
                                                 platform::req::kLinkBytesAvailable, 0);
  if (waiting == -1) throw new IoException("DataLinkInputStream::available");
  return waiting;
}

void DataLinkInputStream::close() { closed_ = true; }

int DataLinkInputStream::read() {
  checkStatus();
  uint8_t byte = 0;
  const ssize_t got = platform::env().read(descriptor_.getNativeHandle(), &byte, 1);
  // Saved at once: building the exception and its String may make library calls that change errno
  // before the text is looked up.
  const int error = errno;
  if (got == 0) throw new InterruptedIoException("DataLinkInputStream::read(): timeout expired");
  if (got < 0) {
    throw new IoException(String("DataLinkInputStream::read(): ") + systemErrorText(error));
  }
  return byte;
}

int DataLinkInputStream::read(uint8_t* buffer, int length) {
  static const char kOperation[] = "DataLinkInputStream::read(Ubyte[],int)";
  // The arguments are tested before the closed flag, so a null buffer on a closed stream gives
  // NullPointerException, not IoException.
  if (buffer == nullptr) throw new classlib::NullPointerException(kOperation);
  if (length < 0) throw new classlib::IllegalArgumentException(kOperation);
  checkStatus();
  const ssize_t got =
      platform::env().read(descriptor_.getNativeHandle(), buffer, static_cast<size_t>(length));
  const int error = errno;
  if (got == 0) {
    throw new InterruptedIoException("DataLinkInputStream::read(Ubyte[], int): timeout expired");
  }
  if (got < 0) {
    throw new IoException(String("DataLinkInputStream::read(Ubyte[], int): ") +
                          systemErrorText(error));
  }
  // May be less than `length`: the driver's count is passed on without a second read to fill the
  // buffer.
  return static_cast<int>(got);
}
