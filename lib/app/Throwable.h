// Root of the exceptions in the application build: anything that can be
// thrown. Owns its message. Exception and Error derive from it
// (lib/lang/Exception.h, lib/app/Error.h); the convention of throwing and
// catching is described in lib/lang/Exception.h.
#pragma once

#include "lib/lang/Object.h"

namespace classlib {

class Throwable : public Object {
 public:
  Throwable() = default;
  explicit Throwable(String message);
  ~Throwable() override;

  String getMessage() const { return message_; }
  // The class name, then " {}" for an empty message, else
  // " {message: " + message + "}".
  String toString() const override;

 private:
  String message_;
};

}  // namespace classlib
