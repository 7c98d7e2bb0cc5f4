// Writes booleans, bytes, big-endian 16- and 32-bit integers and the bytes
// of Strings to another stream (not owned; close() closes it, the
// destructor leaves it alone). Each value leaves in one write of the
// target; the plain stream operations and the target's exceptions pass
// through unchanged.
#pragma once

#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"

namespace classlib {

class DataOutputStream : public Object, public OutputStream {
 public:
  // NullPointerException "DataOutputStream<init>" for a null target.
  explicit DataOutputStream(OutputStream* target);
  DataOutputStream(const DataOutputStream&) = delete;
  DataOutputStream& operator=(const DataOutputStream&) = delete;
  ~DataOutputStream() override;

  // Flushes (an IoException of that is dropped), then closes the target.
  void close() override;
  void flush() override { target_->flush(); }
  void write(const uint8_t* buffer, int length) override { target_->write(buffer, length); }
  void write(int byte) override { target_->write(byte); }

  // One byte, 1 or 0, through the target's one-byte write.
  virtual void writeBoolean(bool value);
  // The low 8 bits, through the target's one-byte write.
  virtual void writeByte(int value);
  virtual void writeInt(int value);
  virtual void writeShort(int value);
  // The bytes of `text`, no length and no terminator; nothing at all (no
  // call of the target) for an empty text.
  virtual void writeBytes(const String& text);

 private:
  OutputStream* target_;
};

}  // namespace classlib
