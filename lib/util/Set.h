// A collection without duplicate elements. Collection is a virtual base, so
// AbstractSet can be both an AbstractCollection and a Set.
#pragma once

#include "lib/util/Collection.h"

namespace classlib {

class Set : public virtual Collection {
 public:
  ~Set() override = default;
};

}  // namespace classlib
