/*
 * Answers questions about a map by walking the entries that entrySet() returns, holding each
 * iterator in a unique_ptr so that it is deleted on return and on a throw alike. size() and
 * clear() go straight to the entry set, and isEmpty() relies on size(). The key and value views
 * hold no mappings: they pass size() and contains() back to the map and iterate its entries
 * through an adapter that picks one part of each. The views are created on demand inside const
 * methods and kept in the map.
 */
#include "lib/util/AbstractMap.h"

#include <cstdint>

#include "lib/lang/Exception.h"

namespace classlib {
namespace {

using EntryPartGetter = Object* (Map::Entry::*)() const;

// The entry interface of an element of an entry set.
Map::Entry& entryInterfaceOf(Object* element) { return dynamic_cast<Map::Entry&>(*element); }

// Walks a map's entries and yields one part of each (key or value);
// remove() removes the whole entry.
class AbstractMapViewIterator : public Object, public Iterator {
 public:
  // Opens the entry iterator right here, so a map whose entrySet() throws fails when a view's
  // iterator() is called and not at the first next().
  AbstractMapViewIterator(const AbstractMap* map, EntryPartGetter part)
      : entryIterator_(map->entrySet()->iterator()), part_(part) {}

  bool hasNext() const override { return entryIterator_->hasNext(); }
  // The outer parentheses are needed: a call binds tighter than `.*`, and the member pointer must
  // be applied to the entry first.
  Object* next() override { return (entryInterfaceOf(entryIterator_->next()).*part_)(); }
  void remove() override { entryIterator_->remove(); }

 private:
  const std::unique_ptr<Iterator> entryIterator_;
  const EntryPartGetter part_;
};

// An iterator over `map`'s entries, or nullptr for a map without an entry
// set.
std::unique_ptr<Iterator> entryIteratorOf(const Map* map) {
  // A null entry set is handed on as a null iterator, which lets putAll() report it with a message
  // of its own.
  Set* entries = map->entrySet();
  return std::unique_ptr<Iterator>(entries == nullptr ? nullptr : entries->iterator());
}

}  // namespace

AbstractMap::AbstractMap() = default;

AbstractMap::~AbstractMap() {
  // Reset by hand to fix the order: left to themselves, members are destroyed in reverse order of
  // declaration, values first.
  cachedKeySet_.reset();
  cachedValues_.reset();
}

bool AbstractMap::equals(const Object* other) const {
  if (other == this) return true;
  const auto* map = dynamic_cast<const Map*>(other);
  // A null `other` also ends here, as its cast gives null. Equal sizes make the one-way walk below
  // enough: once each key of this map is matched, the other has no room for an extra one.
  if (map == nullptr || map->size() != size()) return false;
  const std::unique_ptr<Iterator> it(entrySet()->iterator());
  while (it->hasNext()) {
    const Map::Entry& entry = entryInterfaceOf(it->next());
    const Object* key = entry.getKey();
    const Object* value = entry.getValue();
    if (value == nullptr) {
      // A null from get() can mean a null value or no such key, and containsKey() tells them
      // apart: {b=null} against {c=null} gets null for b but is unequal.
      if (map->get(key) != nullptr || !map->containsKey(key)) return false;
    } else if (!value->equals(map->get(key))) {
      return false;
    }
  }
  return true;
}

int AbstractMap::hashCode() const {
  // Unsigned: the sum wraps, which a signed int may not do.
  uint32_t sum = 0;
  const std::unique_ptr<Iterator> it(entrySet()->iterator());
  while (it->hasNext()) sum += static_cast<uint32_t>(entryInterfaceOf(it->next()).hashCode());
  // A sum makes the order of the entries irrelevant, as equals() requires.
  return static_cast<int>(sum);
}

String AbstractMap::toString() const {
  // The walk is counted by size() and does not ask hasNext(), so the entry set must yield as many
  // entries as it reports.
  const int n = size();
  String text("{");
  const std::unique_ptr<Iterator> it(entrySet()->iterator());
  for (int i = 0; i < n; ++i) {
    if (i > 0) text.append(", ");
    text.append(it->next()->toString());
  }
  return text.append("}");
}

void AbstractMap::clear() { entrySet()->clear(); }

void AbstractMap::putAll(const Map* map) {
  const std::unique_ptr<Iterator> it = entryIteratorOf(map);
  // Thrown before the first put(), so this map is unchanged; an exception from put() itself leaves
  // the earlier mappings in place.
  if (it == nullptr) throw new RuntimeException("AbstractMap::putAll: unsupported operation");
  while (it->hasNext()) {
    const Map::Entry& entry = entryInterfaceOf(it->next());
    put(entry.getKey(), entry.getValue());
  }
}

bool AbstractMap::isEmpty() const { return size() == 0; }

bool AbstractMap::containsKey(const Object* key) const {
  const std::unique_ptr<Iterator> it(entrySet()->iterator());
  while (it->hasNext()) {
    if (matchesElement(key, entryInterfaceOf(it->next()).getKey())) return true;
  }
  return false;
}

bool AbstractMap::containsValue(const Object* value) const {
  const std::unique_ptr<Iterator> it(entrySet()->iterator());
  while (it->hasNext()) {
    if (matchesElement(value, entryInterfaceOf(it->next()).getValue())) return true;
  }
  return false;
}

int AbstractMap::size() const { return entrySet()->size(); }

Object* AbstractMap::get(const Object* key) const {
  const std::unique_ptr<Iterator> it(entrySet()->iterator());
  while (it->hasNext()) {
    const Map::Entry& entry = entryInterfaceOf(it->next());
    if (matchesElement(key, entry.getKey())) return entry.getValue();
  }
  return nullptr;
}

Object* AbstractMap::put(const Object*, Object*) {
  throw new RuntimeException("AbstractMap::put: unsupported operation");
}

Object* AbstractMap::remove(const Object* key) {
  const std::unique_ptr<Iterator> it(entrySet()->iterator());
  while (it->hasNext()) {
    const Map::Entry& entry = entryInterfaceOf(it->next());
    if (matchesElement(key, entry.getKey())) {
      // Read before the removal, after which the entry may no longer exist. A null result can also
      // mean that a mapping to null was removed.
      Object* value = entry.getValue();
      it->remove();
      return value;
    }
  }
  return nullptr;
}

Collection* AbstractMap::values() const {
  if (cachedValues_ == nullptr) {
    // The view's constructor wants a non-const map while this method is const, hence the cast.
    cachedValues_ = std::make_unique<ValueCollection>(const_cast<AbstractMap*>(this));
  }
  return cachedValues_.get();
}

Set* AbstractMap::keySet() const {
  if (cachedKeySet_ == nullptr) {
    cachedKeySet_ = std::make_unique<KeySet>(const_cast<AbstractMap*>(this));
  }
  return cachedKeySet_.get();
}

Set* AbstractMap::entrySet() const {
  throw new RuntimeException("AbstractMap::entrySet: unsupported operation");
}

AbstractMap::KeySet::KeySet(AbstractMap* map) : map_(map) {}

AbstractMap::KeySet::~KeySet() = default;

int AbstractMap::KeySet::size() const { return map_->size(); }

// Goes through containsKey(), so a subclass with a faster lookup speeds up its key view too.
bool AbstractMap::KeySet::contains(const Object* key) const { return map_->containsKey(key); }

Iterator* AbstractMap::KeySet::iterator() const {
  return new AbstractMapViewIterator(map_, &Map::Entry::getKey);
}

AbstractMap::ValueCollection::ValueCollection(AbstractMap* map) : map_(map) {}

AbstractMap::ValueCollection::~ValueCollection() = default;

int AbstractMap::ValueCollection::size() const { return map_->size(); }

bool AbstractMap::ValueCollection::contains(const Object* value) const {
  return map_->containsValue(value);
}

Iterator* AbstractMap::ValueCollection::iterator() const {
  return new AbstractMapViewIterator(map_, &Map::Entry::getValue);
}

}  // namespace classlib
