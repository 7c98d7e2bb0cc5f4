// A map fixture over a std::vector of entries, for testing the map
// algorithms on their own.
//
// VectorMap supplies only entrySet(): a set view whose size() and
// iterator() read the vector and whose iterator's remove() erases the
// entry; AbstractMap does all the rest. openIterators counts the entry
// iterators not yet deleted: an algorithm that leaks one on some path
// leaves it above 0.
//
// GrowingVectorMap adds put(): replaces the value of a matching key, else
// appends.
//
// Keys and values are not owned; the entries are.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "lib/lang/Exception.h"
#include "lib/util/AbstractMap.h"

namespace classlib::testsupport {

// One mapping. Its hash code is the key's XOR the value's (0 for nullptr);
// its text "key=value".
class PairEntry : public Object, public Map::Entry {
 public:
  PairEntry(Object* key, Object* value) : key_(key), value_(value) {}

  Object* getKey() const override { return key_; }
  Object* getValue() const override { return value_; }
  void setValue(Object* value) { value_ = value; }
  int hashCode() const override { return hashOf(key_) ^ hashOf(value_); }
  String toString() const override { return textOf(key_) + "=" + textOf(value_); }

 private:
  static int hashOf(const Object* o) { return o == nullptr ? 0 : o->hashCode(); }
  static String textOf(const Object* o) { return o == nullptr ? String("null") : o->toString(); }

  Object* key_;
  Object* value_;
};

class VectorMap : public AbstractMap {
 public:
  using Pairs = std::initializer_list<std::pair<Object*, Object*>>;

  // Implicit, so that a table of maps can be written as lists of pairs.
  VectorMap(Pairs pairs = {}) {
    for (const auto& pair : pairs) append(pair.first, pair.second);
  }

  Set* entrySet() const override { return &entries_; }

  void append(Object* key, Object* value) {
    entries_.items.push_back(std::make_unique<PairEntry>(key, value));
  }

  int openIterators() const { return entries_.openIterators; }

 protected:
  // The first entry whose key `key` matches, or nullptr.
  PairEntry* find(const Object* key) const {
    for (const auto& entry : entries_.items) {
      if (matchesElement(key, entry->getKey())) return entry.get();
    }
    return nullptr;
  }

 private:
  class EntryView : public AbstractSet {
   public:
    int size() const override { return static_cast<int>(items.size()); }
    Iterator* iterator() const override { return new EntryIterator(*this); }

    // Mutable: the entry set of a const map can change it.
    mutable std::vector<std::unique_ptr<PairEntry>> items;
    mutable int openIterators = 0;
  };

  class EntryIterator : public Object, public Iterator {
   public:
    explicit EntryIterator(const EntryView& view) : view_(view) { ++view_.openIterators; }
    ~EntryIterator() override { --view_.openIterators; }

    bool hasNext() const override { return next_ < view_.items.size(); }
    Object* next() override {
      if (!hasNext()) throw new NoSuchElementException("VectorMap::EntryIterator::next");
      return view_.items[next_++].get();
    }
    void remove() override {
      if (next_ == 0) throw new IllegalStateException("VectorMap::EntryIterator::remove");
      view_.items.erase(view_.items.begin() + static_cast<long>(--next_));
    }

   private:
    const EntryView& view_;
    size_t next_ = 0;
  };

  mutable EntryView entries_;
};

class GrowingVectorMap : public VectorMap {
 public:
  using VectorMap::VectorMap;

  Object* put(const Object* key, Object* value) override {
    ++putCalls;
    PairEntry* entry = find(key);
    if (entry == nullptr) {
      append(const_cast<Object*>(key), value);
      return nullptr;
    }
    Object* old = entry->getValue();
    entry->setValue(value);
    return old;
  }

  int putCalls = 0;
};

}  // namespace classlib::testsupport
