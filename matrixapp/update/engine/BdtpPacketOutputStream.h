// Writes BDTP frames: each write() of a buffer sends it as the content of
// one frame (leader, escaped content, escaped checksum, trailer) and
// flushes it to the target. The frame is assembled in the 512-byte buffer
// of BufferedOutputStream, so it reaches the target in one write when it
// fits (in two when escapes make it longer).
//
// A frame whose writing failed is dropped whole: the bytes of it still
// buffered never go out in front of the next frame.
//
// The target is not owned; close() closes it. Used by one thread at a time.
#pragma once

#include "lib/io/BufferedOutputStream.h"

// Passes everything on to the frame writer's target, or drops the writes
// and flushes while a failed frame is being discarded. A base of the
// writer, so that it exists before the buffer that writes into it.
class BdtpFrameGate {
 protected:
  // NullPointerException "BufferedOutputStream<init>" for nullptr.
  explicit BdtpFrameGate(classlib::OutputStream* target);

  class Gate : public classlib::Object, public classlib::OutputStream {
   public:
    explicit Gate(classlib::OutputStream* target) : target_(target) {}
    void close() override { target_->close(); }
    void flush() override;
    void write(const uint8_t* buffer, int length) override;
    void write(int byte) override;

    bool discarding = false;

   private:
    classlib::OutputStream* const target_;
  };

  Gate gate_;
};

class BdtpPacketOutputStream : private BdtpFrameGate, public classlib::BufferedOutputStream {
 public:
  // NullPointerException "BufferedOutputStream<init>" for nullptr.
  explicit BdtpPacketOutputStream(classlib::OutputStream* out);
  ~BdtpPacketOutputStream() override;

  // Marks the stream closed and closes the target.
  void close() override;
  // The closed test, then the buffered bytes go to the target and it is
  // flushed.
  void flush() override;
  // Sends buffer[0..length) as one frame. Content longer than one packet
  // (256 bytes) is refused with IllegalArgumentException
  // "BdtpPacketOutputStream::write: content too long" before anything is
  // buffered. When the target fails, what is left of the frame is
  // discarded and the target's exception passes on.
  void write(const uint8_t* buffer, int length) override;
  // Unsupported: frames are written whole.
  void write(int byte) override;

 protected:
  // IoException "BdtpPacketOutputStream::checkStatus: data link closed".
  void checkStatus() const;

 private:
  void put(uint8_t byte) { BufferedOutputStream::write(static_cast<int>(byte)); }
  void writeFrame(const uint8_t* buffer, int length);
  // Empties the buffer into the closed gate.
  void discardUnsent();

  bool closed_ = false;
};
