/*
 * Defines the destructor out of line, with the default behaviour.
 */
#include "lib/NativeFileDescriptor.h"

namespace classlib {

NativeFileDescriptor::~NativeFileDescriptor() = default;

}  // namespace classlib
