// Marker of the listener interfaces. It has no operations and is never
// deleted through (its destructor is protected and not virtual).
#pragma once

namespace classlib {

class EventListener {
 protected:
  EventListener() = default;
  ~EventListener() = default;
};

}  // namespace classlib
