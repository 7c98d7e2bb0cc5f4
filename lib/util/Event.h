// Base of the library's events. In the console menu's build an event may
// name the object it came from (not owned; the menu classes set it); in the
// application's build it is a bare Object that the update engine derives
// its device-socket events from.
#pragma once

#include "lib/lang/Object.h"

namespace classlib {

class Event : public Object {
#if CLASSLIB_MENU
 public:
  Event() = default;
  ~Event() override;

  // The object the event came from, or nullptr.
  virtual Object* getSource() const { return source_; }
  // The source's text, or "null" without a source.
  String toString() const override;

 protected:
  Object* source_ = nullptr;
#endif
};

}  // namespace classlib
