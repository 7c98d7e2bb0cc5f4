/*
 * Turns one write() of a buffer into one complete frame, built byte by byte in the inherited
 * buffer and pushed out by the flush at its end. The buffer empties through a gate in front of the
 * target. When the target fails, the gate shuts while the rest of the frame is drained, so the
 * next frame starts with an empty buffer.
 */
#include "matrixapp/update/engine/BdtpPacketOutputStream.h"

#include "lib/lang/Exception.h"
#include "matrixapp/update/engine/BdtpFrame.h"

// Runs before the BufferedOutputStream base is constructed, so a null target is refused here.
BdtpFrameGate::BdtpFrameGate(classlib::OutputStream* target) : gate_(target) {
  if (target == nullptr) throw new classlib::NullPointerException("BufferedOutputStream<init>");
}

void BdtpFrameGate::Gate::flush() {
  if (!discarding) target_->flush();
}

void BdtpFrameGate::Gate::write(const uint8_t* buffer, int length) {
  if (!discarding) target_->write(buffer, length);
}

void BdtpFrameGate::Gate::write(int byte) {
  if (!discarding) target_->write(byte);
}

BdtpPacketOutputStream::BdtpPacketOutputStream(classlib::OutputStream* out)
    : BdtpFrameGate(out), BufferedOutputStream(&gate_) {}

BdtpPacketOutputStream::~BdtpPacketOutputStream() = default;

void BdtpPacketOutputStream::checkStatus() const {
  if (closed_) {
    throw new classlib::IoException("BdtpPacketOutputStream::checkStatus: data link closed");
  }
}

void BdtpPacketOutputStream::close() {
  closed_ = true;
  // Its flush fails on the closed test and is dropped: every frame was
  // flushed when it was written.
  BufferedOutputStream::close();
}

void BdtpPacketOutputStream::flush() {
  checkStatus();
  BufferedOutputStream::flush();
}

void BdtpPacketOutputStream::write(const uint8_t* buffer, int length) {
  static const char kOperation[] = "BdtpPacketOutputStream::write";
  if (buffer == nullptr) throw new classlib::NullPointerException(kOperation);
  if (length < 0) throw new classlib::IllegalArgumentException(kOperation);
  checkStatus();
  if (length > BdtpFrame::kMaxContentLength) {
    throw new classlib::IllegalArgumentException(classlib::String(kOperation) +
                                                 ": content too long");
  }
  try {
    writeFrame(buffer, length);
  } catch (...) {
    discardUnsent();
    throw;
  }
}

// Calls the base flush directly, which skips the closed test. With the gate shut the target is not
// called, so it cannot fail again and hide the first exception.
void BdtpPacketOutputStream::discardUnsent() {
  gate_.discarding = true;
  BufferedOutputStream::flush();
  gate_.discarding = false;
}

void BdtpPacketOutputStream::writeFrame(const uint8_t* buffer, int length) {
  uint8_t sum = BdtpFrame::kSumStart;
  put(BdtpFrame::kLeader);
  for (int i = 0; i < length; ++i) {
    const uint8_t b = buffer[i];
    sum = static_cast<uint8_t>(sum + b);
    if (BdtpFrame::needsEscape(b)) {
      // Content 0x9B travels as the escape byte and 1, and adds 0x9B - 0x66 = 0x35 to the sum.
      sum = static_cast<uint8_t>(sum - BdtpFrame::kEscapeCorrection);
      put(BdtpFrame::kEscape);
      put(static_cast<uint8_t>(b - BdtpFrame::kEscape));
    } else {
      put(b);
    }
  }
  // Brings the total to 0 modulo 256: content 45 60 60 00 gives the sum 0x3C, so the checksum is
  // 0xC4.
  uint8_t checksum = static_cast<uint8_t>(0 - sum);
  if (BdtpFrame::needsEscape(checksum)) {
    put(BdtpFrame::kEscape);
    // The pair must add the checksum's own value for the reader: 0x9B goes out as 0x67, and 0x9A +
    // 0x67 - 0x66 = 0x9B.
    checksum = static_cast<uint8_t>(checksum - BdtpFrame::kChecksumShift);
  }
  put(checksum);
  put(BdtpFrame::kTrailer);
  flush();
}

// put() names the base version explicitly, so the bytes of a frame do not end up here.
void BdtpPacketOutputStream::write(int /*byte*/) {
  throw new classlib::RuntimeException("BdtpPacketOutputStream::write(): unsupported operation");
}
