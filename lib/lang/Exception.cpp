/*
 * Implements the message-owning root of the exceptions for the menu build; in the application
 * build the preprocessor drops these definitions.
 */
#include "lib/lang/Exception.h"

#include <utility>

namespace classlib {

#if CLASSLIB_MENU
Exception::Exception(String message) : message_(std::move(message)) {}

Exception::~Exception() = default;

String Exception::toString() const {
  if (message_.isEmpty()) return getClassName() + " {}";
  return getClassName() + " {" + message_ + "}";
}
#endif

}  // namespace classlib
