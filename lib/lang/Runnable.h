// Anything whose run() can be executed on a thread (lib/lang/Thread.h). An
// interface: no state and not an Object.
#pragma once

namespace classlib {

class Runnable {
 public:
  virtual ~Runnable() = default;

  virtual void run() = 0;
};

}  // namespace classlib
