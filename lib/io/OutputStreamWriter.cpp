/*
 * Sends each piece of text to the target in a single write, once checkStatus() has found the
 * writer open. Strings are first copied into the conversion buffer, which ensureCapacity() must
 * have made large enough. Plain characters skip that copy.
 */
#include "lib/io/OutputStreamWriter.h"

#include "lib/lang/Exception.h"

namespace classlib {
namespace {
constexpr int kInitialCharacters = 32;

const uint8_t* asBytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }
}  // namespace

OutputStreamWriter::OutputStreamWriter(OutputStream* target) : target_(target) {
  if (target == nullptr) throw new NullPointerException("OutputStreamWriter<init>");
  ensureCapacity(kInitialCharacters);
}

OutputStreamWriter::~OutputStreamWriter() = default;

void OutputStreamWriter::checkStatus() const {
  if (closed_) throw new IoException("OutputStreamWriter::checkStatus: writer closed");
}

void OutputStreamWriter::ensureCapacity(int characters) {
  if (characters <= 0) return;
  const size_t needed = 2 * static_cast<size_t>(characters);
  if (needed <= conversionCapacity_) return;
  // The old contents are lost, so this has to run before the copying. If the allocation throws,
  // buffer and capacity still match.
  conversionBuffer_.reset(new char[needed]);
  conversionCapacity_ = needed;
}

void OutputStreamWriter::close() {
  if (closed_) return;
  target_->close();
  // Set only after the target has closed, so a close() that threw can be tried again.
  closed_ = true;
}

void OutputStreamWriter::flush() {
  checkStatus();
  target_->flush();
}

void OutputStreamWriter::write(const char* buffer, int offset, int length) {
  checkStatus();
  target_->write(asBytes(buffer + offset), length);
}

void OutputStreamWriter::write(int c) {
  checkStatus();
  const uint8_t byte = static_cast<uint8_t>(c);
  target_->write(&byte, 1);
}

void OutputStreamWriter::write(const char* buffer, int length) {
  checkStatus();
  target_->write(asBytes(buffer), length);
}

void OutputStreamWriter::write(const String& text) { write(text, 0, text.length()); }

void OutputStreamWriter::write(const String& text, int offset, int length) {
  checkStatus();
  ensureCapacity(length);
  // A bad range throws here, before anything reaches the target.
  text.getChars(offset, offset + length, conversionBuffer_.get(), 0);
  target_->write(asBytes(conversionBuffer_.get()), length);
}

}  // namespace classlib
