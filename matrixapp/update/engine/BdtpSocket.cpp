/*
 * Opens a link device, builds the two stream stacks on its descriptor and tears them down again.
 * init() works in a fixed order: descriptor, time-outs, then the streams from the device upwards,
 * since each borrows the one below by raw pointer. The descriptor's validity decides whether
 * close() has work to do. readTimeout_ mirrors the last value the driver accepted, so that
 * flushInput() can put it back.
 */
#include "matrixapp/update/engine/BdtpSocket.h"

#include <fcntl.h>

#include <cerrno>

#include "lib/lang/Exception.h"
#include "matrixapp/update/engine/SystemErrorText.h"
#include "platform/DeviceRequests.h"
#include "platform/Env.h"

using classlib::IoException;
using classlib::String;

BdtpSocket::BdtpSocket(const String& deviceName) { init(deviceName); }

BdtpSocket::~BdtpSocket() {  // NOLINT(bugprone-exception-escape): close() throws only Throwable*
  try {
    close();
  } catch (classlib::Throwable* e) {
    // Exceptions are thrown as heap pointers, so the handler that swallows one has to delete it.
    delete e;
  }
  // Users go before what they use: the packet streams point at the streams below them.
  packetIn_.reset();
  packetOut_.reset();
  bufferedIn_.reset();
  dataLinkIn_.reset();
  dataLinkOut_.reset();
}

void BdtpSocket::init(const String& deviceName) {
  if (deviceName.isEmpty())
    throw new classlib::RuntimeException("BdtpSocket<init>: missing device name!");
  deviceName_ = deviceName;
  const int fd = platform::env().open(deviceName.toCharArray().get(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the message could overwrite errno.
    const int error = errno;
    throw new IoException(String("BdtpSocket::init: open failed for ") + deviceName + " " +
                          systemErrorText(error));
  }
  descriptor_.setNativeHandle(fd);
  try {
    setReadTimeout(kOpeningReadTimeoutMs);
    setWriteTimeout(kOpeningWriteTimeoutMs);
    dataLinkIn_.reset(new DataLinkInputStream(descriptor_));
    bufferedIn_.reset(new classlib::BlockingBufferedInputStream(dataLinkIn_.get(), kBufferSize));
    packetIn_.reset(new BdtpPacketInputStream(bufferedIn_.get()));
    dataLinkOut_.reset(new DataLinkOutputStream(descriptor_));
    packetOut_.reset(new BdtpPacketOutputStream(dataLinkOut_.get()));
  } catch (...) {
    // The caller gets no socket, so nobody else would close the device.
    releaseDescriptor();
    throw;
  }
}

void BdtpSocket::setTimeout(unsigned long request, int ms, const char* failure) {
  if (platform::env().ioctlValue(descriptor_.getNativeHandle(), request,
                                 static_cast<unsigned long>(ms)) == -1) {
    const int error = errno;
    throw new IoException(String(failure) + deviceName_ + " " + systemErrorText(error));
  }
}

void BdtpSocket::setReadTimeout(int ms) {
  setTimeout(platform::req::kLinkSetReadTimeout, ms,
             "BdtpSocket::setReadTimeout: failed to set read timeout for ");
  // Reached only when the driver accepted the value; after a throw the old one stands.
  readTimeout_ = ms;
}

void BdtpSocket::setWriteTimeout(int ms) {
  setTimeout(platform::req::kLinkSetWriteTimeout, ms,
             "BdtpSocket::init: failed to set write timeout for ");
}

void BdtpSocket::flushInput() {
  const int saved = readTimeout_;
  setReadTimeout(kFlushReadTimeoutMs);
  try {
    // Reading through bufferedIn_ also drops bytes it already took from the device.
    while (bufferedIn_->read() >= 0) {
    }
  } catch (IoException* quiet) {
    delete quiet;
  }
  setReadTimeout(saved);
}

bool BdtpSocket::releaseDescriptor() {
  const int fd = descriptor_.getNativeHandle();
  // Forgotten before the close, so that a failed close is not repeated on a number the system may
  // have given to another file.
  descriptor_.setNativeHandle(-1);
  return platform::env().close(fd) == 0;
}

void BdtpSocket::close() {
  if (!descriptor_.valid()) return;
  packetIn_->close();
  packetOut_->close();
  if (!releaseDescriptor()) throw new IoException("BdtpSocket::close");
}

String BdtpSocket::toString() const { return getClassName() + "[deviceName=" + deviceName_ + "]"; }
