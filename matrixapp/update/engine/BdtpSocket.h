// One data-link device of the switch opened for the update engine: the
// link to a user station ("/dev/dlout0".."/dev/dlout15") or a server pod
// ("/dev/dlin0".."/dev/dlin63"), reached through platform::Env. The socket
// sets the driver's time-outs and stacks the streams on the descriptor:
//
//   device -> DataLinkInputStream -> BlockingBufferedInputStream (512)
//          -> BdtpPacketInputStream                  (getInputStream)
//   BdtpPacketOutputStream (512) -> DataLinkOutputStream -> device
//                                                    (getOutputStream)
//
// The socket owns the streams and the descriptor. It is open from
// construction until close() or destruction; at opening the read time-out
// is -1 (a read waits for ever) and the write time-out 300 ms.
//
// No locks: one thread reads and writes at a time, and whoever closes the
// socket first stops that thread.
#pragma once

#include <memory>

#include "lib/app/BlockingBufferedInputStream.h"
#include "lib/io/NativeFileDescriptor.h"
#include "lib/lang/Object.h"
#include "matrixapp/update/engine/BdtpPacketInputStream.h"
#include "matrixapp/update/engine/BdtpPacketOutputStream.h"
#include "matrixapp/update/engine/DataLinkInputStream.h"
#include "matrixapp/update/engine/DataLinkOutputStream.h"

class BdtpSocket : public classlib::Object {
 public:
  static constexpr int kOpeningReadTimeoutMs = -1;
  static constexpr int kOpeningWriteTimeoutMs = 300;
  // Silence that ends flushInput().
  static constexpr int kFlushReadTimeoutMs = 10;
  static constexpr int kBufferSize = 512;

  // Opens `deviceName` for reading and writing and sets the opening
  // time-outs. RuntimeException "BdtpSocket<init>: missing device name!"
  // for an empty name; IoException "BdtpSocket::init: open failed for
  // <name> <system error text>" when the device does not open; a failed
  // time-out request as below. Nothing stays open when it throws.
  explicit BdtpSocket(const classlib::String& deviceName);
  BdtpSocket(const BdtpSocket&) = delete;
  BdtpSocket& operator=(const BdtpSocket&) = delete;
  // Closes (dropping a failure of that) and deletes the streams.
  ~BdtpSocket() override;  // NOLINT(bugprone-exception-escape): see the .cpp

  // Owned by the socket; valid until it is destroyed.
  BdtpPacketInputStream* getInputStream() const { return packetIn_.get(); }
  BdtpPacketOutputStream* getOutputStream() const { return packetOut_.get(); }
  classlib::String getDeviceName() const { return deviceName_; }

  // Driver time-outs in milliseconds (-1: wait for ever), passed through
  // unchanged. IoException "BdtpSocket::setReadTimeout: failed to set read
  // timeout for <name> <text>", "BdtpSocket::init: failed to set write
  // timeout for <name> <text>".
  void setReadTimeout(int ms);
  void setWriteTimeout(int ms);

  // Drops everything received so far: reads until the line has been quiet
  // for kFlushReadTimeoutMs (or its input ends), then sets the read
  // time-out back.
  void flushInput();

  // Marks the frame streams closed and closes the device; later calls do
  // nothing. IoException "BdtpSocket::close" when the device's close
  // fails; the descriptor is given up all the same, never closed twice.
  void close();

  // "BdtpSocket[deviceName=/dev/dlout3]".
  classlib::String toString() const override;

 private:
  void init(const classlib::String& deviceName);
  // A time-out request; IoException `failure` + name + error text.
  void setTimeout(unsigned long request, int ms, const char* failure);
  // Closes the device and forgets its descriptor whatever close() says;
  // false when the close failed.
  bool releaseDescriptor();

  std::unique_ptr<DataLinkInputStream> dataLinkIn_;
  std::unique_ptr<classlib::BlockingBufferedInputStream> bufferedIn_;
  std::unique_ptr<BdtpPacketInputStream> packetIn_;
  std::unique_ptr<DataLinkOutputStream> dataLinkOut_;
  std::unique_ptr<BdtpPacketOutputStream> packetOut_;
  int readTimeout_ = 0;                        // as last set on the driver
  classlib::NativeFileDescriptor descriptor_;  // -1 once closed
  classlib::String deviceName_;
};
