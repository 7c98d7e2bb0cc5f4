/*
 * Wraps one data-link descriptor as an unbuffered byte sink, each write making one request to
 * platform::env(). Both writes test the closed flag first and save errno directly after the
 * request, before anything else can change it. They report failure differently: a buffer write
 * ignores a short count, a single-byte write does not.
 */
#include "matrixapp/update/engine/DataLinkOutputStream.h"

#include <cerrno>

#include "lib/lang/Exception.h"
#include "matrixapp/update/engine/SystemErrorText.h"
#include "platform/Env.h"

using classlib::InterruptedIoException;
using classlib::IoException;
using classlib::String;

DataLinkOutputStream::DataLinkOutputStream(const classlib::FileDescriptor& descriptor)
    : descriptor_(descriptor) {
  if (!descriptor.valid()) throw new IoException("DataLinkOutputStream<init>");
}

DataLinkOutputStream::~DataLinkOutputStream() = default;

void DataLinkOutputStream::checkStatus() const {
  if (closed_) throw new IoException("DataLinkOutputStream::checkStatus: data link closed");
}

void DataLinkOutputStream::close() { closed_ = true; }

void DataLinkOutputStream::flush() { checkStatus(); }

void DataLinkOutputStream::write(const uint8_t* buffer, int length) {
  static const char kOperation[] = "DataLinkOutputStream::write";
  if (buffer == nullptr) throw new classlib::NullPointerException(kOperation);
  if (length < 0) throw new classlib::IllegalArgumentException(kOperation);
  checkStatus();
  const ssize_t written =
      platform::env().write(descriptor_.getNativeHandle(), buffer, static_cast<size_t>(length));
  const int error = errno;
  // Only a negative result is an error here; a count from 0 up to `length` returns normally. The
  // exception is an InterruptedIoException, the type PaxonSocket::run() catches apart from the
  // others to wake its waiting receivers.
  if (written < 0) {
    throw new InterruptedIoException(String("DataLinkOutputStream::write(Ubyte[], int): ") +
                                     systemErrorText(error));
  }
}

void DataLinkOutputStream::write(int byte) {
  checkStatus();
  const uint8_t value = static_cast<uint8_t>(byte);
  const ssize_t written = platform::env().write(descriptor_.getNativeHandle(), &value, 1);
  const int error = errno;
  // With one byte to send there is no partial write, so 0 can be told from success and reported as
  // a time-out.
  if (written == 0) {
    throw new InterruptedIoException("DataLinkOutputStream::write(int): timeout expired");
  }
  if (written < 0) {
    throw new IoException(String("DataLinkOutputStream::write(int): ") + systemErrorText(error));
  }
}
