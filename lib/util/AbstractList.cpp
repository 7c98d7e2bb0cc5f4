/*
 * Builds the list operations on size(), get() and the changes by index, mostly by walking with Itr
 * (forward) or ListItr (both ways). An iterator keeps a cursor, the index it last returned and the
 * modification count it expects. Its own changes go through the list's virtual functions, after
 * which it adopts the new count; a change counted from elsewhere leaves the two counts different,
 * and the iterator's next fetch or change fails.
 */
#include "lib/util/AbstractList.h"

#include <cstdint>
#include <memory>

#include "lib/lang/Exception.h"

namespace classlib {
namespace {

// Runs `call`; an IndexOutOfBoundsException from it is deleted and
// replaced by NoSuchElementException `message`.
template <typename Call>
auto replacingIndexFailure(const char* message, Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (IndexOutOfBoundsException* e) {
    // Exceptions are thrown as pointers to heap objects, so the one being replaced must be deleted
    // here or it would leak.
    delete e;
    throw new NoSuchElementException(message);
  }
}

}  // namespace

AbstractList::~AbstractList() = default;

void AbstractList::clear() { removeRange(0, size()); }

bool AbstractList::isEmpty() const { return AbstractCollection::isEmpty(); }

bool AbstractList::contains(const Object* element) const {
  return AbstractCollection::contains(element);
}

bool AbstractList::add(Object* element) {
  // Two arguments select the positional overload, so a subclass that overrides only that one gets
  // appending as well.
  add(size(), element);
  return true;
}

bool AbstractList::remove(const Object* element) { return AbstractCollection::remove(element); }

bool AbstractList::equals(const Object* other) const {
  if (other == this) return true;
  const auto* list = dynamic_cast<const List*>(other);
  // The cast yields nullptr both for a null argument and for an object that is no List. Comparing
  // sizes first avoids the walk when they differ.
  if (list == nullptr || list->size() != size()) return false;
  const std::unique_ptr<ListIterator> mine(listIterator());
  const std::unique_ptr<ListIterator> theirs(list->listIterator());
  while (mine->hasNext() && theirs->hasNext()) {
    if (!matchesElement(mine->next(), theirs->next())) return false;
  }
  return true;
}

int AbstractList::hashCode() const {
  // Unsigned: the recurrence wraps, which a signed int may not do.
  uint32_t hash = 1;
  const std::unique_ptr<Iterator> it(iterator());
  while (it->hasNext()) {
    const Object* element = it->next();
    // For a null followed by an element with hash 5, the value goes from 1 to 31 and then to 31 *
    // 31 + 5 = 966.
    hash = 31 * hash + (element == nullptr ? 0 : static_cast<uint32_t>(element->hashCode()));
  }
  return static_cast<int>(hash);
}

Iterator* AbstractList::iterator() const { return new Itr(const_cast<AbstractList*>(this), 0); }

Object* AbstractList::set(int, Object*) {
  throw new RuntimeException("AbstractList::set: unsupported operation");
}

void AbstractList::add(int, Object*) {
  throw new RuntimeException("AbstractList::add: unsupported operation");
}

Object* AbstractList::remove(int) {
  throw new RuntimeException("AbstractList::remove: unsupported operation");
}

int AbstractList::indexOf(const Object* element) const {
  const std::unique_ptr<ListIterator> it(listIterator());
  while (it->hasNext()) {
    // next() has already moved the cursor past the match, so the match is at previousIndex():
    // found at 2, the cursor is 3.
    if (matchesElement(element, it->next())) return it->previousIndex();
  }
  return -1;
}

int AbstractList::lastIndexOf(const Object* element) const {
  // Starts behind the last element and walks back, so the first match met is the last in the list.
  // previous() leaves the cursor on it, hence nextIndex().
  const std::unique_ptr<ListIterator> it(listIterator(size()));
  while (it->hasPrevious()) {
    if (matchesElement(element, it->previous())) return it->nextIndex();
  }
  return -1;
}

bool AbstractList::addAll(int index, const Collection* c) {
  bool added = false;
  const std::unique_ptr<Iterator> it(c->iterator());
  // The position advances with each insertion to keep the order of c: inserting [x, y] at 1 into
  // [a, b] gives [a, x, b], then [a, x, y, b].
  for (int at = index; it->hasNext(); ++at) {
    add(at, it->next());
    added = true;
  }
  return added;
}

ListIterator* AbstractList::listIterator() const { return listIterator(0); }

ListIterator* AbstractList::listIterator(int index) const {
  // index == size() is allowed: it is the position after the last element, where lastIndexOf()
  // starts.
  if (index < 0 || index > size()) {
    throw new IndexOutOfBoundsException("AbstractList::listIterator");
  }
  return new ListItr(const_cast<AbstractList*>(this), index);
}

void AbstractList::removeRange(int from, int to) {
  const std::unique_ptr<ListIterator> it(listIterator(from));
  // Here i only counts the steps, since each remove() moves the cursor back. For 1 to 3 on [a, b,
  // c, d], next() fetches index 1 twice, giving b and then c, and [a, d] remains.
  for (int i = from; i < to; ++i) {
    it->next();
    it->remove();
  }
}

void AbstractList::checkRange(int index, int size) {
  if (index < 0 || index >= size) throw new IndexOutOfBoundsException("AbstractList::checkRange");
}

void AbstractList::countModification() {
  // Wraps in unsigned arithmetic: a signed int may not overflow.
  modCount_ = static_cast<int>(static_cast<uint32_t>(modCount_) + 1);
}

AbstractList::Itr::Itr(AbstractList* list, int cursor)
    : list_(list), cursor_(cursor), expectedModCount_(list->getModCount()) {}

AbstractList::Itr::~Itr() = default;

// Compares with the current size by !=, so it stays true for a cursor beyond the end of a shrunken
// list, and next() then reports the failure.
bool AbstractList::Itr::hasNext() const { return cursor_ != list_->size(); }

Object* AbstractList::Itr::next() {
  Object* element =
      replacingIndexFailure("AbstractList::Iterator::next", [&] { return list_->get(cursor_); });
  checkForComodification();
  // Reached only when the fetch and the check both succeeded, so a failed next() leaves the cursor
  // and lastRet_ unchanged.
  lastRet_ = cursor_++;
  return element;
}

void AbstractList::Itr::remove() {
  if (lastRet_ == -1) throw new IllegalStateException("AbstractList::Iterator::remove");
  checkForComodification();
  replacingIndexFailure("AbstractList::Iterator::remove", [&] { list_->remove(lastRet_); });
  // After next() returned index 2 the cursor is 3 and must drop to 2, where the following element
  // now sits. After previous() returned index 2 the cursor is already 2 and stays.
  if (lastRet_ < cursor_) --cursor_;
  // The element is gone, so a second remove() without a new step throws.
  lastRet_ = -1;
  expectedModCount_ = list_->getModCount();
}

void AbstractList::Itr::checkForComodification() const {
  if (list_->getModCount() != expectedModCount_) {
    throw new RuntimeException("AbstractList::Iterator: concurrent modification");
  }
}

AbstractList::ListItr::ListItr(AbstractList* list, int index) : Itr(list, index) {}

AbstractList::ListItr::~ListItr() = default;

bool AbstractList::ListItr::hasPrevious() const { return cursor_ != 0; }

Object* AbstractList::ListItr::previous() {
  --cursor_;
  Object* element = replacingIndexFailure("AbstractList::ListIterator::previous",
                                          [&] { return list_->get(cursor_); });
  checkForComodification();
  // Equal to the cursor here, which is how remove() can tell a backward step from a forward one.
  lastRet_ = cursor_;
  return element;
}

void AbstractList::ListItr::set(Object* element) {
  if (lastRet_ == -1) throw new IllegalStateException("AbstractList::ListIterator::set");
  checkForComodification();
  replacingIndexFailure("AbstractList::ListIterator::set", [&] { list_->set(lastRet_, element); });
  // Adopts the count in case the list's set() records a change. lastRet_ is kept, so set() may be
  // called again for the same element.
  expectedModCount_ = list_->getModCount();
}

void AbstractList::ListItr::add(Object* element) {
  checkForComodification();
  // The new element goes before the cursor, which then moves past it: with the cursor at 1 in [a,
  // b], adding x gives [a, x, b], and next() still returns b.
  const int at = cursor_++;
  replacingIndexFailure("AbstractList::ListIterator::add", [&] { list_->add(at, element); });
  // After an insertion no element counts as last returned, so remove() and set() throw until the
  // next step.
  lastRet_ = -1;
  expectedModCount_ = list_->getModCount();
}

int AbstractList::ListItr::nextIndex() const { return cursor_; }

int AbstractList::ListItr::previousIndex() const { return cursor_ - 1; }

}  // namespace classlib
