#include "matrixapp/update/engine/UnitIdBytes.h"

#include "lib/io/ByteArrayOutputStream.h"

UnitIdBytes unitIdBytes(const classlib::CorvaneUid& unitId) {
  UnitIdBytes bytes{};
  classlib::ByteArrayOutputStream out(bytes.data(), static_cast<int>(bytes.size()));
  unitId.writeTo(out);
  return bytes;
}

Uid toUid(const classlib::CorvaneUid& unitId) {
  const UnitIdBytes bytes = unitIdBytes(unitId);
  Uid uid;
  // Byte by byte: the wire-bytes constructor would empty an unknown family.
  for (size_t i = 0; i < bytes.size(); ++i) uid.setByte(i, bytes[i]);
  uid.validate();
  return uid;
}
