// Writes text to an OutputStream (not owned; close() closes it, the
// destructor neither flushes nor closes it). Nothing is buffered: each
// write is one write of the target. Text is copied through a conversion
// array the writer owns, sized for twice the longest text written (at
// least 64 bytes); it never shrinks.
//
// Closing is final: every later use but close() throws IoException
// "OutputStreamWriter::checkStatus: writer closed". The target's exceptions
// pass through unchanged; when its close() throws, the writer stays open.
#pragma once

#include <cstddef>
#include <memory>

#include "lib/io/OutputStream.h"
#include "lib/io/Writer.h"

namespace classlib {

class OutputStreamWriter : public Writer {
 public:
  // NullPointerException "OutputStreamWriter<init>" for a null target.
  explicit OutputStreamWriter(OutputStream* target);
  OutputStreamWriter(const OutputStreamWriter&) = delete;
  OutputStreamWriter& operator=(const OutputStreamWriter&) = delete;
  ~OutputStreamWriter() override;

  void close() override;
  void flush() override;
  void write(const char* buffer, int offset, int length) override;
  void write(int c) override;
  void write(const char* buffer, int length) override;
  void write(const String& text) override;
  // String's range errors for a range outside `text`.
  void write(const String& text, int offset, int length) override;

 private:
  void checkStatus() const;
  void ensureCapacity(int characters);

  bool closed_ = false;
  std::unique_ptr<char[]> conversionBuffer_;
  size_t conversionCapacity_ = 0;
  OutputStream* target_;
};

}  // namespace classlib
