/*
 * Implements the collection algorithms as walks over the iterator a subclass returns; removals go
 * through that same iterator, so the walk can continue after each one. The unique_ptr holding the
 * iterator is what deletes it on an early return or an exception. Bulk operations call the virtual
 * contains() and add(), so a subclass that overrides either changes them too.
 */
#include "lib/util/AbstractCollection.h"

#include <memory>

#include "lib/lang/Exception.h"

namespace classlib {

AbstractCollection::~AbstractCollection() = default;

void AbstractCollection::clear() {
  const std::unique_ptr<Iterator> it(iterator());
  while (it->hasNext()) {
    // remove() drops the element last returned, so next() must run first although its result is
    // unused.
    it->next();
    it->remove();
  }
}

// Goes through the virtual size(), so it throws where size() is unsupported.
bool AbstractCollection::isEmpty() const { return size() == 0; }

bool AbstractCollection::contains(const Object* element) const {
  const std::unique_ptr<Iterator> it(iterator());
  while (it->hasNext()) {
    if (matchesElement(element, it->next())) return true;
  }
  return false;
}

bool AbstractCollection::add(Object*) {
  throw new RuntimeException("AbstractCollection::add: unsupported operation");
}

bool AbstractCollection::remove(const Object* element) {
  const std::unique_ptr<Iterator> it(iterator());
  while (it->hasNext()) {
    if (matchesElement(element, it->next())) {
      it->remove();
      // Stopping here leaves later duplicates in place.
      return true;
    }
  }
  return false;
}

bool AbstractCollection::containsAll(const Collection* c) const {
  const std::unique_ptr<Iterator> it(c->iterator());
  while (it->hasNext()) {
    if (!contains(it->next())) return false;
  }
  return true;
}

bool AbstractCollection::addAll(const Collection* c) {
  bool changed = false;
  const std::unique_ptr<Iterator> it(c->iterator());
  while (it->hasNext()) {
    if (add(it->next())) changed = true;
  }
  return changed;
}

bool AbstractCollection::removeAll(const Collection* c) { return removeWhere(c, true); }

bool AbstractCollection::retainAll(const Collection* c) { return removeWhere(c, false); }

// With elements [1, 2, 3, 2] and c = [1, 2], true leaves [3] and false leaves [1, 2, 2]. The
// question goes to c, so its contains() decides what matches.
bool AbstractCollection::removeWhere(const Collection* c, bool whenContained) {
  bool changed = false;
  const std::unique_ptr<Iterator> it(iterator());
  while (it->hasNext()) {
    if (c->contains(it->next()) == whenContained) {
      it->remove();
      changed = true;
    }
  }
  return changed;
}

bool AbstractCollection::equals(const Object* other) const { return Object::equals(other); }

int AbstractCollection::size() const {
  throw new RuntimeException("AbstractCollection::size: unsupported operation");
}

int AbstractCollection::hashCode() const { return Object::hashCode(); }

Iterator* AbstractCollection::iterator() const {
  throw new RuntimeException("AbstractCollection::iterator: unsupported operation");
}

String AbstractCollection::toString() const {
  String text("[");
  const std::unique_ptr<Iterator> it(iterator());
  for (bool first = true; it->hasNext(); first = false) {
    if (!first) text.append(", ");
    // Fetched once into a local, because a second next() would skip an element.
    const Object* element = it->next();
    text.append(element == nullptr ? String("null") : element->toString());
  }
  return text.append("]");
}

}  // namespace classlib
