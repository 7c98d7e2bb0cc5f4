#include "lib/util/AbstractSet.h"

#include <cstdint>
#include <memory>

#include "lib/lang/Exception.h"

namespace classlib {

AbstractSet::~AbstractSet() = default;

bool AbstractSet::equals(const Object* other) const {
  if (other == this) return true;
  const auto* set = dynamic_cast<const Set*>(other);
  if (set == nullptr || set->size() != size()) return false;
  return containsAll(set);
}

int AbstractSet::hashCode() const {
  // Unsigned: the sum wraps, which a signed int may not do.
  uint32_t sum = 0;
  const std::unique_ptr<Iterator> it(iterator());
  while (it->hasNext()) {
    const Object* element = it->next();
    if (element != nullptr) sum += static_cast<uint32_t>(element->hashCode());
  }
  return static_cast<int>(sum);
}

bool AbstractSet::removeAll(const Collection* c) {
  if (size() <= c->size()) return AbstractCollection::removeAll(c);
  bool changed = false;
  const std::unique_ptr<Iterator> it(c->iterator());
  while (it->hasNext()) {
    if (remove(it->next())) changed = true;
  }
  return changed;
}

int AbstractSet::size() const {
  throw new RuntimeException("AbstractSet::size: unsupported operation");
}

Iterator* AbstractSet::iterator() const {
  throw new RuntimeException("AbstractSet::iterator: unsupported operation");
}

// The root object's text (class name and address), past the collection's
// bracketed list on purpose.
String AbstractSet::toString() const {
  return Object::toString();  // NOLINT(bugprone-parent-virtual-call): see above
}

}  // namespace classlib
