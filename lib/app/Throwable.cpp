/*
 * Builds the text form of a thrown object from its run-time class name and its message.
 */
#include "lib/app/Throwable.h"

#include <utility>

namespace classlib {

Throwable::Throwable(String message) : message_(std::move(message)) {}

Throwable::~Throwable() = default;

String Throwable::toString() const {
  if (message_.isEmpty()) return getClassName() + " {}";
  return getClassName() + " {message: " + message_ + "}";
}

}  // namespace classlib
