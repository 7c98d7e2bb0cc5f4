/*
 * Copies one frame per call from the source into the caller's buffer, with the array stream as a
 * bounded cursor over that buffer. read() tests its arguments and the closed flag before it
 * touches the source, so a refused call consumes no input. seekLeaderCode() eats the leader it
 * finds, which is why read() stores that byte itself before it copies on.
 */
#include "matrixapp/update/engine/BdtpRawPacketInputStream.h"

#include "lib/io/ByteArrayOutputStream.h"
#include "lib/lang/Exception.h"
#include "matrixapp/update/engine/BdtpFrame.h"

using classlib::IoException;
using classlib::RuntimeException;

BdtpRawPacketInputStream::BdtpRawPacketInputStream(classlib::InputStream* source)
    : source_(source) {
  if (source == nullptr) throw new classlib::NullPointerException("BdtpRawPacketInputStream<init>");
}

BdtpRawPacketInputStream::~BdtpRawPacketInputStream() = default;

void BdtpRawPacketInputStream::checkStatus() const {
  if (closed_) throw new IoException("BdtpRawPacketInputStream::checkStatus: stream closed");
}

int BdtpRawPacketInputStream::available() {
  checkStatus();
  throw new RuntimeException("BdtpRawPacketInputStream::available: unsupported operation");
}

void BdtpRawPacketInputStream::close() { closed_ = true; }

int BdtpRawPacketInputStream::read() {
  throw new RuntimeException("BdtpRawPacketInputStream::read(): unsupported operation");
}

void BdtpRawPacketInputStream::seekLeaderCode() {
  // End of input (-1) also differs from the leader, so it enters the loop and meets the throw.
  for (int b = source_->read(); b != BdtpFrame::kLeader; b = source_->read()) {
    if (b < 0) throw new IoException("BdtpRawPacketInputStream::seekLeaderCode");
  }
}

int BdtpRawPacketInputStream::read(uint8_t* buffer, int length) {
  static const char kOperation[] = "BdtpRawPacketInputStream::read(Ubyte[],int)";
  if (buffer == nullptr) throw new classlib::NullPointerException(kOperation);
  if (length < 0) throw new classlib::IllegalArgumentException(kOperation);
  checkStatus();
  // Refuses the byte that would not fit, before it is stored.
  classlib::ByteArrayOutputStream frame(buffer, length);
  seekLeaderCode();
  frame.write(BdtpFrame::kLeader);
  for (int b = source_->read(); b != BdtpFrame::kTrailer; b = source_->read()) {
    if (b < 0) throw new IoException(kOperation);
    // With 9B 11 9B 85 9C the second leader drops 9B 11, and the caller gets 9B 85 9C with count
    // 3.
    if (b == BdtpFrame::kLeader) frame.reset();
    frame.write(b);
  }
  frame.write(BdtpFrame::kTrailer);
  return frame.size();
}
