// A device-type code (bytes 6 and 7 of a unit identifier; the high byte is
// the device family) with its display name, and the table of the known
// types. The menu build knows more types than the application build.
// Value semantics, equality by code and class: lib/id/NamedCode.h.
#pragma once

#include "lib/id/NamedCode.h"

namespace classlib {

class DeviceTypeIdentifier : public NamedCode<DeviceTypeIdentifier> {
 public:
  using NamedCode::NamedCode;

  // The table's entry of `code` (0 .. 0xFFFF). IoException
  // "DeviceTypeIdentifier::getType" for a code not in the table.
  static const DeviceTypeIdentifier& getType(int code) {
    return entryOf(code, "DeviceTypeIdentifier::getType");
  }

 private:
  friend class NamedCode<DeviceTypeIdentifier>;

  static constexpr char kClassName[] = "DeviceTypeIdentifier";
  static const NamedCodeRow kRows[];
  static const int kRowCount;
};

}  // namespace classlib
