/*
 * Keeps mappings in chains that hang off a power-of-two array of buckets. Lookup, addition and
 * removal by key share one path: a null key is masked, its hash is spread, the low bits pick the
 * bucket, and keyMatches() decides along the chain. put() may grow the table after adding, while
 * bulk copying inserts without growing along the way. Views and iterators hold no mappings of
 * their own but work on the map's table, and modCount_ tells an iterator whether the structure
 * changed since it last looked.
 */
#include "lib/menu/HashMap.h"

#include <algorithm>
#include <cstdint>

#include "lib/lang/Exception.h"
#include "lib/lang/Math.h"
#include "lib/util/HashMapSizing.h"

namespace classlib {
namespace {

// Stands for the null key in the table, so that every stored key is an
// object with a hash code.
Object* nullKeySentinel() {
  // Built on first use and shared by all maps, so it is recognised by its address and an entry
  // must not delete it.
  static Object sentinel;
  return &sentinel;
}

const Object* withNullKeyMasked(const Object* key) {
  return key == nullptr ? nullKeySentinel() : key;
}

// Spreads the bits of a hash code over the low bits the bucket mask keeps.
// 32-bit arithmetic that wraps; the right shifts copy the sign bit.
int spreadHash(int hashCode) {
  // Unsigned, because signed overflow is undefined. Hash code 1 turns into 0xFFFFFE00, 0x1FF,
  // 0x21EF and at last 0x21E7, which is bucket 7 of 16.
  auto h = static_cast<uint32_t>(hashCode);
  h += ~(h << 9);
  h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 14);
  h += h << 4;
  h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 10);
  return static_cast<int>(h);
}

int hashOfMasked(const Object* key) { return spreadHash(key->hashCode()); }

bool keyMatches(const HashMap::Entry& entry, int hash, const Object* key) {
  // The integer comparison comes first, so equals() runs only for keys whose spread hashes agree.
  // The pointer test settles the null sentinel without calling equals().
  return entry.hashCode() == hash && (entry.getKey() == key || key->equals(entry.getKey()));
}

// The bucket count a copy of `map` starts from: room for its mappings at
// the default load factor, at least 16.
int initialCapacityToCopy(const Map* map) {
  // 12 mappings give 12 / 0.75 = 16, plus 1 = 17, which init() turns into 32 buckets. The cap of
  // INT32_MAX - 1 keeps the sum within an int.
  const int64_t room = truncateAtMost(static_cast<float>(map->size()) / 0.75f, INT32_MAX - 1) + 1;
  return Math::max(static_cast<int>(room), 16);
}

}  // namespace

HashMap::HashMap() : HashMap(16, 0.75f) {}

HashMap::HashMap(int initialCapacity, float loadFactor) { init(initialCapacity, loadFactor); }

HashMap::HashMap(const Map* map) {
  init(initialCapacityToCopy(map), 0.75f);
  putAllWithoutResize(map);
}

// table_ frees only its array of raw pointers, so the entries and key copies have to be deleted
// here.
HashMap::~HashMap() { HashMap::clear(); }

void HashMap::init(int initialCapacity, float loadFactor) {
  checkHashMapArguments(initialCapacity, loadFactor, "HashMap::init: invalid loadFactor");
  loadFactor_ = loadFactor;
  // capacityFor() doubles from capacity_ and divides by loadFactor_, so both must be set before it
  // is called. For 16 and 0.75 it gets 16 / 0.75 = 21 truncated, plus 1 = 22, and returns 32.
  capacity_ = 16;
  capacity_ = capacityFor(initialCapacity);
  // The array starts zeroed, so each bucket is an empty chain.
  table_ = std::make_unique<Entry*[]>(capacity_);
  threshold_ = thresholdFor(initialCapacity, loadFactor);
}

int HashMap::capacityFor(int n) const {
  const int64_t wanted = truncateAtMost(static_cast<float>(n) / loadFactor_, kMaximumCapacity) + 1;
  // Brings the added 1 back under the maximum, so doubling a power of two stops at 2^30 at the
  // latest and cannot overflow.
  const auto limit = static_cast<int>(std::min<int64_t>(wanted, kMaximumCapacity));
  int capacity = capacity_;
  while (capacity < limit) capacity *= 2;
  return capacity;
}

HashMap* HashMap::clone() const { return new HashMap(this); }

void HashMap::clear() {
  // Counted even when the map is already empty, so iterators opened earlier fail on their next
  // step.
  ++modCount_;
  for (int i = 0; i < capacity_; ++i) {
    for (Entry* e = table_[i]; e != nullptr;) {
      // The link is read before the entry that holds it is deleted.
      Entry* following = e->next_;
      delete e;
      e = following;
    }
    table_[i] = nullptr;
  }
  size_ = 0;
}

void HashMap::putAll(const Map* map) {
  const int n = map->size();
  if (n <= 0) return;
  if (n >= threshold_) resize(capacityFor(n));
  putAllWithoutResize(map);
}

bool HashMap::isEmpty() const { return size_ == 0; }

bool HashMap::containsKey(const Object* key) const { return findEntry(key) != nullptr; }

bool HashMap::containsValue(const Object* value) const {
  for (int i = 0; i < capacity_; ++i) {
    for (const Entry* e = table_[i]; e != nullptr; e = e->next_) {
      // Null is matched by pointer alone, and a stored null is ruled out before equals() is called
      // on it.
      if (value == nullptr ? e->value_ == nullptr
                           : e->value_ != nullptr && e->value_->equals(value)) {
        return true;
      }
    }
  }
  return false;
}

int HashMap::size() const { return size_; }

Object* HashMap::get(const Object* key) const {
  const Entry* e = findEntry(key);
  return e == nullptr ? nullptr : e->value_;
}

Object* HashMap::put(const Object* key, Object* value) {
  key = withNullKeyMasked(key);
  const int hash = hashOfMasked(key);
  const int bucket = bucketOf(hash);
  for (Entry* e = table_[bucket]; e != nullptr; e = e->next_) {
    // The entry and its key copy stay in place; only the value pointer changes.
    if (keyMatches(*e, hash, key)) return e->setValue(value);
  }
  ++modCount_;
  addEntry(hash, key, value, bucket);
  return nullptr;
}

Object* HashMap::remove(const Object* key) {
  // The detached entry and its key copy are deleted on return. The value pointer is read before
  // that and is unaffected, since the entry does not own the value.
  const std::unique_ptr<Entry> e = detachEntry(key);
  return e == nullptr ? nullptr : e->value_;
}

Collection* HashMap::values() const {
  if (valuesView_ == nullptr) {
    // The view can change the map, for example by clear(), hence the const_cast. Later calls
    // return this same object, so callers must not delete it.
    valuesView_ = std::make_unique<ValueCollection>(const_cast<HashMap*>(this));
  }
  return valuesView_.get();
}

Set* HashMap::keySet() const {
  if (keySetView_ == nullptr) keySetView_ = std::make_unique<KeySet>(const_cast<HashMap*>(this));
  return keySetView_.get();
}

Set* HashMap::entrySet() const {
  if (entrySetView_ == nullptr) {
    entrySetView_ = std::make_unique<EntrySet>(const_cast<HashMap*>(this));
  }
  return entrySetView_.get();
}

// Returning the entry instead of its value lets containsKey() tell a key mapped to null from an
// absent one, which get() cannot.
HashMap::Entry* HashMap::findEntry(const Object* key) const {
  key = withNullKeyMasked(key);
  const int hash = hashOfMasked(key);
  for (Entry* e = table_[bucketOf(hash)]; e != nullptr; e = e->next_) {
    if (keyMatches(*e, hash, key)) return e;
  }
  return nullptr;
}

void HashMap::addEntry(int hash, const Object* key, Object* value, int bucket) {
  createEntry(hash, key, value, bucket);
  // Compares the size before the addition: with threshold 12, the 13th mapping doubles 32 buckets
  // to 64 and the threshold becomes 48. The new entry is already linked and moves with the others.
  if (size_++ >= threshold_) {
    // Doubling the largest table would overflow; resize() leaves it.
    resize(capacity_ < kMaximumCapacity ? 2 * capacity_ : capacity_);
  }
}

void HashMap::createEntry(int hash, const Object* key, Object* value, int bucket) {
  // The copy is owned here until the entry holds it.
  std::unique_ptr<Object> copy(key == nullKeySentinel() ? nullptr : key->clone());
  Object* stored = copy == nullptr ? nullKeySentinel() : copy.get();
  // The new entry becomes the head of its chain. If the allocation throws, the chain is unchanged
  // and the key copy is still freed.
  table_[bucket] = new Entry(hash, stored, value, table_[bucket]);
  static_cast<void>(copy.release());  // the entry holds it now
}

void HashMap::resize(int newCapacity) {
  if (size_ < threshold_ || newCapacity <= capacity_) return;
  // Allocated before any entry moves, so a failure here leaves the old table whole.
  auto newTable = std::make_unique<Entry*[]>(newCapacity);
  // Each chain head to tail onto the new heads: a moved chain reverses.
  for (int i = 0; i < capacity_; ++i) {
    for (Entry* e = table_[i]; e != nullptr;) {
      Entry* following = e->next_;
      // The mask gains a bit when the table doubles, so an entry stays or moves up by the old
      // capacity: hash 0x21E7 goes from bucket 7 of 32 to bucket 39 of 64.
      const int bucket = e->hash_ & (newCapacity - 1);
      e->next_ = newTable[bucket];
      newTable[bucket] = e;
      e = following;
    }
  }
  table_ = std::move(newTable);
  capacity_ = newCapacity;
  threshold_ = thresholdFor(newCapacity, loadFactor_);
  // Open iterators hold positions in the old table.
  ++modCount_;
}

void HashMap::putWithoutResize(const Object* key, Object* value) {
  key = withNullKeyMasked(key);
  const int hash = hashOfMasked(key);
  const int bucket = bucketOf(hash);
  for (Entry* e = table_[bucket]; e != nullptr; e = e->next_) {
    if (keyMatches(*e, hash, key)) {
      // Replacing a value is not counted as a change, so open iterators stay usable.
      e->value_ = value;
      return;
    }
  }
  createEntry(hash, key, value, bucket);
  // Counted only after the entry exists, so a key that fails to clone leaves the size correct.
  ++size_;
  ++modCount_;
}

void HashMap::putAllWithoutResize(const Map* map) {
  const std::unique_ptr<Iterator> it(map->entrySet()->iterator());
  while (it->hasNext()) {
    // The cast is to the Map::Entry interface and not to this class's own Entry, so maps of other
    // classes can be copied too. An element that is no Map::Entry throws std::bad_cast.
    const auto& entry = dynamic_cast<const Map::Entry&>(*it->next());
    putWithoutResize(entry.getKey(), entry.getValue());
  }
}

std::unique_ptr<HashMap::Entry> HashMap::detachEntry(const Object* key) {
  key = withNullKeyMasked(key);
  const int hash = hashOfMasked(key);
  const int bucket = bucketOf(hash);
  Entry* previous = nullptr;
  for (Entry* e = table_[bucket]; e != nullptr; previous = e, e = e->next_) {
    // The continue still runs the loop's step, which keeps previous one entry behind e.
    if (!keyMatches(*e, hash, key)) continue;
    // The pointer leading to the entry is then redirected past it: the bucket head for the first
    // in the chain, otherwise the link of its predecessor.
    ++modCount_;
    --size_;
    (previous == nullptr ? table_[bucket] : previous->next_) = e->next_;
    return std::unique_ptr<Entry>(e);
  }
  return nullptr;
}

std::unique_ptr<HashMap::Entry> HashMap::detachMapping(const Object* object) {
  // The cast yields null for a null object as well as for one of another type, and in both cases
  // nothing is removed.
  const auto* entry = dynamic_cast<const Map::Entry*>(object);
  return entry == nullptr ? nullptr : detachEntry(entry->getKey());
}

Iterator* HashMap::newValueIterator() const {
  return new ValueIterator(const_cast<HashMap*>(this));
}

Iterator* HashMap::newEntryIterator() const {
  return new EntryIterator(const_cast<HashMap*>(this));
}

Iterator* HashMap::newKeyIterator() const { return new KeyIterator(const_cast<HashMap*>(this)); }

HashMap::Entry::Entry(int hash, Object* key, Object* value, Entry* next)
    : hash_(hash), key_(key), value_(value), next_(next) {}

HashMap::Entry::~Entry() {
  if (key_ != nullKeySentinel()) delete key_;
}

bool HashMap::Entry::equals(const Object* other) const {
  const auto* entry = dynamic_cast<const Map::Entry*>(other);
  if (entry == nullptr || entry->hashCode() != hash_) return false;
  const Object* otherValue = entry->getValue();
  return otherValue == nullptr ? value_ == nullptr : otherValue->equals(value_);
}

int HashMap::Entry::hashCode() const { return hash_; }

Object* HashMap::Entry::getKey() const { return key_; }

Object* HashMap::Entry::getValue() const { return value_; }

Object* HashMap::Entry::setValue(Object* value) {
  Object* old = value_;
  value_ = value;
  return old;
}

HashMap::Entry* HashMap::Entry::getNext() const { return next_; }

void HashMap::Entry::setNext(Entry* next) { next_ = next; }

// index_ starts one past the last bucket because the scan decrements before it reads. In an empty
// map it runs down to 0 with next_ still null, so hasNext() is false at once.
HashMap::HashIterator::HashIterator(HashMap* map)
    : map_(map), next_(nullptr), index_(map->capacity_), expectedModCount_(map->modCount_) {
  while (index_ > 0 && next_ == nullptr) next_ = map->table_[--index_];
}

HashMap::HashIterator::~HashIterator() = default;

bool HashMap::HashIterator::hasNext() const { return next_ != nullptr; }

HashMap::Entry* HashMap::HashIterator::nextEntry() {
  // Checked before the end test, so a change is reported even when the walk has finished.
  if (map_->modCount_ != expectedModCount_) {
    throw new RuntimeException("HashIterator::nextEntry: concurrent modification");
  }
  if (next_ == nullptr) throw new NoSuchElementException("HashIterator::nextEntry");
  current_ = next_;
  // The following entry is found before this one is handed out, so remove() can delete current_
  // without losing the place.
  next_ = current_->next_;
  while (next_ == nullptr && index_ > 0) next_ = map_->table_[--index_];
  return current_;
}

void HashMap::HashIterator::remove() {
  if (current_ == nullptr) throw new IllegalStateException("HashIterator::remove");
  if (map_->modCount_ != expectedModCount_) {
    throw new RuntimeException("HashIterator::remove: concurrent modification");
  }
  // The entry returned here is deleted at the end of the statement, together with the key used to
  // find it.
  map_->detachEntry(current_->key_);
  // Takes over the count raised by this removal; otherwise the next call would report it as a
  // foreign change.
  expectedModCount_ = map_->modCount_;
  // A second remove() without a next() in between now throws instead of using the deleted entry.
  current_ = nullptr;
}

Object* HashMap::KeyIterator::next() { return nextEntry()->getKey(); }

Object* HashMap::ValueIterator::next() { return nextEntry()->getValue(); }

Object* HashMap::EntryIterator::next() { return nextEntry(); }

HashMap::ValueCollection::~ValueCollection() = default;

void HashMap::ValueCollection::clear() { map_->clear(); }

bool HashMap::ValueCollection::contains(const Object* value) const {
  return map_->containsValue(value);
}

int HashMap::ValueCollection::size() const { return map_->size(); }

Iterator* HashMap::ValueCollection::iterator() const { return map_->newValueIterator(); }

HashMap::KeySet::~KeySet() = default;

void HashMap::KeySet::clear() { map_->clear(); }

bool HashMap::KeySet::contains(const Object* key) const { return map_->containsKey(key); }

// Tests the entry and not its value, so removing a key mapped to null still returns true.
bool HashMap::KeySet::remove(const Object* key) { return map_->detachEntry(key) != nullptr; }

int HashMap::KeySet::size() const { return map_->size(); }

Iterator* HashMap::KeySet::iterator() const { return map_->newKeyIterator(); }

HashMap::EntrySet::~EntrySet() = default;

void HashMap::EntrySet::clear() { map_->clear(); }

bool HashMap::EntrySet::contains(const Object* entry) const {
  const auto* mapEntry = dynamic_cast<const Map::Entry*>(entry);
  if (mapEntry == nullptr) return false;
  // Finds the candidate by key, so one chain is searched; equals() then settles whether the value
  // agrees too.
  const Entry* found = map_->findEntry(mapEntry->getKey());
  return found != nullptr && found->equals(entry);
}

bool HashMap::EntrySet::remove(const Object* entry) {
  return map_->detachMapping(entry) != nullptr;
}

int HashMap::EntrySet::size() const { return map_->size(); }

// Each call makes a new iterator, which the caller must delete and which starts from the map's
// change count at that moment.
Iterator* HashMap::EntrySet::iterator() const { return map_->newEntryIterator(); }

}  // namespace classlib
