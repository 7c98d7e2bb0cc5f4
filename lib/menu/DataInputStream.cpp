/*
 * Builds each value from bytes pulled out of the source: one-byte values through its single-byte
 * read, wider ones through readFully. Nothing is buffered here between calls.
 */
#include "lib/menu/DataInputStream.h"

#include "lib/lang/Exception.h"

namespace classlib {

DataInputStream::DataInputStream(InputStream* source) : source_(source) {
  if (source == nullptr) throw new NullPointerException("DataInputStream<init>");
}

DataInputStream::~DataInputStream() = default;

bool DataInputStream::readBoolean() {
  const int byte = source_->read();
  if (byte < 0) throw new EofException("DataInputStream::readBoolean");
  return byte != 0;
}

uint8_t DataInputStream::readByte() {
  const int byte = source_->read();
  if (byte < 0) throw new EofException("DataInputStream::readByte");
  return static_cast<uint8_t>(byte);
}

int DataInputStream::readInt() {
  uint8_t b[4];
  readFully(b, 4);
  // Each shifted byte is widened to unsigned first, so a leading byte of 0x80 or more reaches the
  // sign bit without signed overflow: FF FF FF FE gives 0xFFFFFFFE, which is -2.
  return static_cast<int>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]);
}

int DataInputStream::readShort() {
  uint8_t b[2];
  readFully(b, 2);
  return b[0] << 8 | b[1];
}

void DataInputStream::readFully(uint8_t* buffer, int length) {
  for (int done = 0; done < length;) {
    // Asks for no more than is still missing, so bytes after the value stay in the source.
    const int count = source_->read(buffer + done, length - done);
    // Nothing delivered is an end as well: looping on it would never end.
    if (count <= 0) throw new EofException("DataInputStream::readFully");
    done += count;
  }
}

void DataInputStream::readFully(uint8_t* buffer, int offset, int length) {
  readFully(buffer + offset, length);
}

}  // namespace classlib
