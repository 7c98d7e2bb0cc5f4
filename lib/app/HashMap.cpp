/*
 * Stores mappings in an array of linked chains and finds them by hash code, then equals().
 * Replacement and removal depend on the same lookup as get(); put() grows the table when needed
 * and links a new entry at the head of its chain. init() sets up an empty table for both
 * construction and clear(), while rehash() moves existing entries to a larger one. Changes that
 * relink or free entries raise modCount_, which an Enumerator compares with the value from its
 * creation before it touches an entry.
 */
#include "lib/app/HashMap.h"

#include <algorithm>
#include <cstdint>

#include "lib/lang/Exception.h"
#include "lib/util/HashMapSizing.h"

namespace classlib {
namespace {

// For exception texts, where a null key must be printed and not dereferenced.
String textOfKey(const Object* key) { return key == nullptr ? String("null") : key->toString(); }

}  // namespace

HashMap::HashMap() : HashMap(101, 0.75f) {}

HashMap::HashMap(int initialCapacity, float loadFactor) { init(initialCapacity, loadFactor); }

HashMap::~HashMap() { deleteEntries(); }

void HashMap::init(int initialCapacity, float loadFactor) {
  // Checked before any member is set, as the capacity becomes an array size and a divisor.
  checkHashMapArguments(initialCapacity, loadFactor, "HashMap::init: loadFactor");
  initialCapacity_ = initialCapacity;
  loadFactor_ = loadFactor;
  table_ = std::make_unique<Entry*[]>(initialCapacity);
  capacity_ = initialCapacity;
  threshold_ = thresholdFor(initialCapacity, loadFactor);
  count_ = 0;
}

HashMap* HashMap::clone() const {
  auto copy = std::make_unique<HashMap>(capacity_, loadFactor_);
  // The constructor took the current, perhaps grown, capacity as the initial one; this restores
  // the count that clear() goes back to.
  copy->initialCapacity_ = initialCapacity_;
  for (int i = 0; i < capacity_; ++i) {
    // Appending at the tail keeps the chain order, which hashCode() and so equals() depend on;
    // put() would reverse it.
    Entry** tail = &copy->table_[i];
    for (const Entry* e = table_[i]; e != nullptr; e = e->next) {
      *tail = new Entry{e->hash, std::unique_ptr<Object>(e->key->clone()), e->value, nullptr};
      tail = &(*tail)->next;
      ++copy->count_;
    }
  }
  return copy.release();
}

bool HashMap::equals(const Object* other) const {
  const auto* map = dynamic_cast<const HashMap*>(other);
  if (map == nullptr) return false;
  if (map == this) return true;
  if (map->count_ != count_ || map->hashCode() != hashCode()) return false;
  for (int i = 0; i < capacity_; ++i) {
    for (const Entry* e = table_[i]; e != nullptr; e = e->next) {
      // containsKey() comes first because get() throws for an absent key.
      if (!map->containsKey(e->key.get()) || !map->get(e->key.get())->equals(e->value)) {
        return false;
      }
    }
  }
  return true;
}

int HashMap::hashCode() const {
  // Unsigned: the recurrence wraps, which a signed int may not do.
  uint32_t h = 0;
  for (int i = 0; i < capacity_; ++i) {
    for (const Entry* e = table_[i]; e != nullptr; e = e->next) {
      h = 37 * h + static_cast<uint32_t>(e->value->hashCode());
    }
  }
  return static_cast<int>(h);
}

String HashMap::toString() const {
  String text = getClassName() + "{\n";
  for (int i = 0; i < capacity_; ++i) {
    for (const Entry* e = table_[i]; e != nullptr; e = e->next) {
      text.append(e->value->toString()).append('\n');
    }
  }
  return text.append("}\n");
}

void HashMap::putAll(const Map* map) {
  Set* entries = map->entrySet();
  if (entries == nullptr) throw new RuntimeException("HashMap::putAll: unsupported operation");
  const std::unique_ptr<Iterator> it(entries->iterator());
  while (it->hasNext()) {
    const auto& entry = dynamic_cast<const Map::Entry&>(*it->next());
    put(entry.getKey(), entry.getValue());
  }
}

void HashMap::clear() {
  deleteEntries();
  // init() leaves modCount_ alone, so this increment is what older enumerators notice.
  ++modCount_;
  init(initialCapacity_, loadFactor_);
}

bool HashMap::isEmpty() const { return count_ == 0; }

bool HashMap::contains(const Object* value) const { return containsValue(value); }

bool HashMap::containsValue(const Object* value) const {
  for (int i = 0; i < capacity_; ++i) {
    for (const Entry* e = table_[i]; e != nullptr; e = e->next) {
      if (e->value->equals(value)) return true;
    }
  }
  return false;
}

bool HashMap::containsKey(const Object* key) const {
  return key != nullptr && find(key) != nullptr;
}

int HashMap::size() const { return count_; }

Object* HashMap::put(const Object* key, Object* value) {
  if (key == nullptr) throw new NullPointerException("HashMap::put: key");
  if (value == nullptr) throw new NullPointerException("HashMap::put: value");
  // A present key is handled before the growth check, so replacing a value neither grows the table
  // nor disturbs enumerators.
  if (Entry* e = find(key)) {
    Object* old = e->value;
    e->value = value;
    return old;
  }
  while (count_ >= threshold_) rehash();
  const int hash = key->hashCode();
  // Taken after any growth, since rehash() replaces the array and changes the bucket. If the key's
  // clone() throws, the chain and count_ are still as they were.
  Entry*& head = table_[bucketOf(hash, capacity_)];
  head = new Entry{hash, std::unique_ptr<Object>(key->clone()), value, head};
  ++count_;
  ++modCount_;
  return nullptr;
}

Object* HashMap::get(const Object* key) const {
  const Entry* e = key == nullptr ? nullptr : find(key);
  if (e == nullptr) throw new NoSuchElementException(String("HashMap::get: key=") + textOfKey(key));
  return e->value;
}

Object* HashMap::remove(const Object* key) {
  if (!containsKey(key))
    throw new NoSuchElementException(String("HashMap::remove: key=") + textOfKey(key));
  const int hash = key->hashCode();
  // Points at the link that leads to the entry, so the head and later entries are unlinked alike.
  // The loop needs no null test because containsKey() found the key.
  Entry** link = &table_[bucketOf(hash, capacity_)];
  while ((*link)->hash != hash || !(*link)->key->equals(key)) link = &(*link)->next;
  // Owns the unlinked entry and deletes it, with its key copy, on return; the value is left to the
  // caller.
  const std::unique_ptr<Entry> removed(*link);
  *link = removed->next;
  --count_;
  ++modCount_;
  return removed->value;
}

Enumeration* HashMap::valueEnumerator() const { return new Enumerator(this, false); }

Enumeration* HashMap::keyEnumerator() const { return new Enumerator(this, true); }

Collection* HashMap::values() const { return nullptr; }

Set* HashMap::entrySet() const { return nullptr; }

Set* HashMap::keySet() const { return nullptr; }

// Clearing the sign bit keeps the index from being negative: -1 becomes 2147483647, which is
// bucket 33 of 101.
int HashMap::bucketOf(int hash, int capacity) const { return (hash & INT32_MAX) % capacity; }

// The key must not be null; callers test that first. Comparing hash codes first spares most
// equals() calls.
HashMap::Entry* HashMap::find(const Object* key) const {
  const int hash = key->hashCode();
  for (Entry* e = table_[bucketOf(hash, capacity_)]; e != nullptr; e = e->next) {
    if (e->hash == hash && e->key->equals(key)) return e;
  }
  return nullptr;
}

void HashMap::rehash() {
  // 2n + 1 in 64 bits: the int range bounds it, not overflow.
  const auto newCapacity =
      static_cast<int>(std::min<int64_t>(2 * int64_t{capacity_} + 1, INT32_MAX));
  // Allocated before any entry moves, so a failure here leaves the map unchanged. Entries are then
  // relinked by their stored hash, without calling into the keys.
  auto newTable = std::make_unique<Entry*[]>(newCapacity);
  for (int i = 0; i < capacity_; ++i) {
    for (Entry* e = table_[i]; e != nullptr;) {
      Entry* following = e->next;
      // Pushing at the head reverses entries that meet again in one new bucket: keys 3 and 0
      // chained as 3, 0 in one bucket become 0, 3 in bucket 0 of three.
      Entry*& head = newTable[bucketOf(e->hash, newCapacity)];
      e->next = head;
      head = e;
      e = following;
    }
  }
  table_ = std::move(newTable);
  capacity_ = newCapacity;
  threshold_ = thresholdFor(newCapacity, loadFactor_);
  ++modCount_;
}

void HashMap::deleteEntries() {
  for (int i = 0; i < capacity_; ++i) {
    for (Entry* e = table_[i]; e != nullptr;) {
      Entry* following = e->next;
      delete e;
      e = following;
    }
    // Emptied heads and a zero count keep the map valid if init() then fails to allocate in
    // clear().
    table_[i] = nullptr;
  }
  count_ = 0;
}

// Starts one past the last bucket with no entry, so the first scan() decrements to the highest
// bucket.
HashMap::Enumerator::Enumerator(const HashMap* map, bool keys)
    : map_(map), keys_(keys), index_(map->capacity_), expectedModCount_(map->modCount_) {}

HashMap::Enumerator::~Enumerator() = default;

bool HashMap::Enumerator::hasMoreElements() {
  checkUnchanged("HashMap::Enumerator::hasMoreElements");
  scan();
  return entry_ != nullptr;
}

Object* HashMap::Enumerator::nextElement() {
  // Must come before entry_ is used, as a removal or clear() may have freed that entry.
  checkUnchanged("HashMap::Enumerator::nextElement");
  scan();
  if (entry_ == nullptr) throw new NoSuchElementException("HashMap::Enumerator::nextElement");
  const Entry* e = entry_;
  // At the end of a chain this becomes null, which sends the next scan() to a lower bucket. While
  // it is set, scan() does nothing, so repeated hasMoreElements() calls skip no element.
  entry_ = e->next;
  return keys_ ? e->key.get() : e->value;
}

void HashMap::Enumerator::checkUnchanged(const char* operation) const {
  if (map_->modCount_ != expectedModCount_) {
    throw new RuntimeException(String(operation) + ": concurrent modification");
  }
}

void HashMap::Enumerator::scan() {
  while (entry_ == nullptr && index_ > 0) entry_ = map_->table_[--index_];
}

}  // namespace classlib
