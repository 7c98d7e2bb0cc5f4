// Prints text to another stream (not owned), through an OutputStreamWriter
// that it owns and that writes into this PrintStream. With auto-flush the
// target is flushed after every array write, after a line feed written as
// a byte, after println() and after printing a text that holds a line feed.
//
// Closing is final: every later use but close() throws IoException
// "PrintStream::checkStatus: stream closed". The destructor neither flushes
// nor closes the target. The target's exceptions pass through unchanged.
#pragma once

#include <memory>

#include "lib/io/OutputStream.h"
#include "lib/io/OutputStreamWriter.h"
#include "lib/lang/Object.h"

namespace classlib {

class PrintStream : public OutputStream, public Object {
 public:
  // NullPointerException "PrintStream::init" for a null target.
  PrintStream(OutputStream* target, bool autoFlush);
  PrintStream(const PrintStream&) = delete;
  PrintStream& operator=(const PrintStream&) = delete;
  ~PrintStream() override;

  // Marks the stream closed, then closes the target once (it stays closed
  // when the target's close() throws).
  void close() override;
  void flush() override;
  void write(const uint8_t* buffer, int length) override;
  // Flushes (with auto-flush) only when `byte` itself is 10.
  void write(int byte) override;

  void print(const String& text);
  // "null" for nullptr, then a flush whatever the auto-flush setting.
  void print(const String* text);
  // A line feed.
  void println();

 private:
  void checkStatus() const;

  std::unique_ptr<OutputStreamWriter> writer_;
  OutputStream* target_;
  bool autoFlush_;
  bool closed_ = false;
};

}  // namespace classlib
