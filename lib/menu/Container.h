// A component made of components (a menu of items).
#pragma once

#include "lib/menu/Component.h"

namespace classlib {

class Container : public Component {
 public:
  ~Container() override = default;

  // validate() of every component inside, in their order.
  virtual void validateChildren() = 0;
};

}  // namespace classlib
