/*
 * Turns each value into its bytes in local storage and hands them to the target in a single call,
 * so there is nothing pending here for flush() to write.
 */
#include "lib/menu/DataOutputStream.h"

#include <memory>

#include "lib/lang/Exception.h"

namespace classlib {

DataOutputStream::DataOutputStream(OutputStream* target) : target_(target) {
  if (target == nullptr) throw new NullPointerException("DataOutputStream<init>");
}

DataOutputStream::~DataOutputStream() = default;

void DataOutputStream::close() {
  try {
    flush();
  } catch (IoException* e) {
    // Exceptions are thrown as pointers to heap objects, so a handler that drops one has to delete
    // it.
    delete e;
  }
  target_->close();
}

void DataOutputStream::writeBoolean(bool value) { target_->write(value ? 1 : 0); }

void DataOutputStream::writeByte(int value) { target_->write(value & 0xFF); }

void DataOutputStream::writeInt(int value) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                           static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  target_->write(bytes, 4);
}

void DataOutputStream::writeShort(int value) {
  // The casts drop the upper 16 bits: 0x12345 is sent as 23 45.
  const uint8_t bytes[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  target_->write(bytes, 2);
}

void DataOutputStream::writeBytes(const String& text) {
  if (text.isEmpty()) return;
  // The smart pointer frees the copy even when the target's write throws.
  const std::unique_ptr<char[]> bytes(new char[text.length()]);
  text.getChars(0, text.length(), bytes.get(), 0);
  target_->write(reinterpret_cast<const uint8_t*>(bytes.get()), text.length());
}

}  // namespace classlib
