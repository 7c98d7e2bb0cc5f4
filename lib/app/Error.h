// Conditions not to be handled. Part of the tree so that catching
// Exception* leaves them alone; nothing in the library throws one.
#pragma once

#include <utility>

#include "lib/app/Throwable.h"

namespace classlib {

class Error : public Throwable {
 public:
  explicit Error(String message) : Throwable(std::move(message)) {}
};

}  // namespace classlib
