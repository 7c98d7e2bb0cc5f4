/*
 * Passes bytes and text on to a target, flushing it along the way when asked to. Text takes a
 * detour: print() hands it to a writer built on this same stream, so it comes back through write()
 * before it reaches the target. After close() the target is let go, and other uses throw.
 */
#include "lib/io/PrintStream.h"

#include "lib/lang/Exception.h"

namespace classlib {
namespace {
constexpr int kLineFeed = 10;
}  // namespace

PrintStream::PrintStream(OutputStream* target, bool autoFlush)
    : target_(target), autoFlush_(autoFlush) {
  if (target == nullptr) throw new NullPointerException("PrintStream::init");
  writer_ = std::make_unique<OutputStreamWriter>(this);
}

PrintStream::~PrintStream() = default;

void PrintStream::checkStatus() const {
  if (closed_) throw new IoException("PrintStream::checkStatus: stream closed");
}

void PrintStream::close() {
  if (closed_) return;
  // Marked closed before the target is, so a target that throws is not closed again.
  closed_ = true;
  OutputStream* target = target_;
  target_ = nullptr;
  target->close();
}

void PrintStream::flush() {
  checkStatus();
  target_->flush();
}

void PrintStream::write(const uint8_t* buffer, int length) {
  checkStatus();
  target_->write(buffer, length);
  if (autoFlush_) target_->flush();
}

void PrintStream::write(int byte) {
  checkStatus();
  target_->write(byte);
  if (autoFlush_ && byte == kLineFeed) target_->flush();
}

void PrintStream::print(const String& text) {
  checkStatus();
  writer_->write(text);
  if (autoFlush_ && text.indexOf('\n') >= 0) target_->flush();
}

void PrintStream::print(const String* text) {
  if (text != nullptr) {
    print(*text);
    return;
  }
  checkStatus();
  writer_->write(String("null"));
  writer_->flush();
}

void PrintStream::println() {
  checkStatus();
  target_->write(kLineFeed);
  if (autoFlush_) target_->flush();
}

}  // namespace classlib
