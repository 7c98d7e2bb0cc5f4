/*
 * Compares, hashes and prints a descriptor by its number alone. The cast in equals() gives null
 * for a null or unrelated object, which compares unequal.
 */
#include "lib/io/FileDescriptor.h"

namespace classlib {

FileDescriptor::~FileDescriptor() = default;

bool FileDescriptor::equals(const Object* other) const {
  const auto* descriptor = dynamic_cast<const FileDescriptor*>(other);
  return descriptor != nullptr && descriptor->nativeHandle_ == nativeHandle_;
}

int FileDescriptor::hashCode() const { return nativeHandle_; }

String FileDescriptor::toString() const {
  return getClassName() + " [nativeHandle=" + nativeHandle_ + "]";
}

}  // namespace classlib
