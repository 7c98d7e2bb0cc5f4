// Collection fixtures over a std::vector, for testing the collection
// algorithms on their own.
//
// VectorCollection<Base> supplies only size() and iterator() on any
// collection base (AbstractCollection, AbstractSet); the iterator's remove()
// erases from the vector, so the base's algorithms do all the rest.
// openIterators counts the iterators not yet deleted: an algorithm that
// leaks one on some path leaves it above 0.
//
// GrowingCollection<Base> adds add(), appending and counting the calls.
#pragma once

#include <initializer_list>
#include <vector>

#include "lib/lang/Exception.h"
#include "lib/util/Collection.h"

namespace classlib::testsupport {

template <class Base>
class VectorCollection : public Base {
 public:
  VectorCollection(std::initializer_list<Object*> initial) : elements(initial) {}

  int size() const override { return static_cast<int>(elements.size()); }
  Iterator* iterator() const override { return new VectorIterator(*this); }

  // Mutable: iterators of a const collection may change it, as the
  // library's do.
  mutable std::vector<Object*> elements;
  mutable int openIterators = 0;

 private:
  class VectorIterator : public Iterator {
   public:
    explicit VectorIterator(const VectorCollection& owner) : owner_(owner) {
      ++owner_.openIterators;
    }
    ~VectorIterator() override { --owner_.openIterators; }

    bool hasNext() const override { return next_ < owner_.elements.size(); }
    Object* next() override {
      if (!hasNext()) throw new NoSuchElementException("VectorIterator::next");
      return owner_.elements[next_++];
    }
    void remove() override {
      if (next_ == 0) throw new IllegalStateException("VectorIterator::remove");
      owner_.elements.erase(owner_.elements.begin() + --next_);
    }

   private:
    const VectorCollection& owner_;
    size_t next_ = 0;
  };
};

template <class Base>
class GrowingCollection : public VectorCollection<Base> {
 public:
  using VectorCollection<Base>::VectorCollection;

  bool add(Object* element) override {
    ++addCalls;
    this->elements.push_back(element);
    return true;
  }

  int addCalls = 0;
};

}  // namespace classlib::testsupport
