/*
 * Holds the class's one out-of-line virtual function, which anchors its vtable here.
 */
#include "lib/io/NativeFileDescriptor.h"

namespace classlib {

NativeFileDescriptor::~NativeFileDescriptor() = default;

}  // namespace classlib
