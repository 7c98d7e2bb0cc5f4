/*
 * Keeps Object pointers in heap entries linked in a ring through the header, so linking and
 * unlinking need no special case at either end. Single insertions, also those of an iterator, go
 * through addBefore() and single removals through unlink(); these two keep links, size_ and the
 * modification count in step, while clear() and the bulk addAll() do so themselves. Positional
 * calls find their entry with entry(), which checks the index first. A ListItr holds raw entry
 * pointers, so it compares its copy of the count with the list's before it follows them.
 */
#include "lib/util/LinkedList.h"

#include <vector>

#include "lib/lang/Exception.h"

namespace classlib {

// The header points at itself, so the ring is whole before the first insertion. These links hold
// the address of this very object, which is why a memberwise copy of a list would not work.
LinkedList::LinkedList() : header_{nullptr, &header_, &header_} {}

#if CLASSLIB_APP
// Delegating first completes an empty list; if a later allocation throws, the destructor then runs
// and frees the entries copied so far.
LinkedList::LinkedList(const LinkedList& other) : LinkedList() {
  for (const Entry* e = other.header_.next; e != &other.header_; e = e->next) {
    addBefore(e->element, &header_);
  }
}
#endif

LinkedList::~LinkedList() { LinkedList::clear(); }

void LinkedList::clear() {
  countModification();
  Entry* e = header_.next;
  while (e != &header_) {
    // Read before the delete, since the link lives in the entry being freed.
    Entry* following = e->next;
    delete e;
    e = following;
  }
  // Without this the header would still point at freed entries.
  header_.next = header_.previous = &header_;
  size_ = 0;
}

bool LinkedList::contains(const Object* element) const { return indexOf(element) != -1; }

bool LinkedList::add(Object* element) {
  addBefore(element, &header_);
  return true;
}

bool LinkedList::remove(const Object* element) {
  for (Entry* e = header_.next; e != &header_; e = e->next) {
    if (matchesElement(element, e->element)) {
      unlink(e);
      return true;
    }
  }
  return false;
}

bool LinkedList::addAll(const Collection* c) { return addAll(size_, c); }

int LinkedList::size() const { return size_; }

Object* LinkedList::get(int index) const { return entry(index)->element; }

Object* LinkedList::set(int index, Object* element) {
  Entry* e = entry(index);
  Object* old = e->element;
  e->element = element;
  return old;
}

void LinkedList::add(int index, Object* element) {
  // entry() refuses index == size_, so appending is picked out here; any other index outside the
  // list fails in entry() before an entry is allocated.
  addBefore(element, index == size_ ? &header_ : entry(index));
}

Object* LinkedList::remove(int index) {
  Entry* e = entry(index);
  Object* element = e->element;
  unlink(e);
  return element;
}

int LinkedList::indexOf(const Object* element) const {
  int index = 0;
  for (const Entry* e = header_.next; e != &header_; e = e->next, ++index) {
    if (matchesElement(element, e->element)) return index;
  }
  return -1;
}

int LinkedList::lastIndexOf(const Object* element) const {
  int index = size_ - 1;
  for (const Entry* e = header_.previous; e != &header_; e = e->previous, --index) {
    if (matchesElement(element, e->element)) return index;
  }
  return -1;
}

bool LinkedList::addAll(int index, const Collection* c) {
  // Read once: it fixes how many times next() is called and how much size_ grows, even when `c` is
  // this list.
  const int count = c->size();
  if (count <= 0) return false;
  // Counted before c->iterator() is opened, so that when `c` is this list the iterator starts from
  // the raised count.
  countModification();
  Entry* successor = index == size_ ? &header_ : entry(index);
  // Every new entry is made before any is linked.
  std::vector<std::unique_ptr<Entry>> added;
  added.reserve(count);
  const std::unique_ptr<Iterator> it(c->iterator());
  for (int i = 0; i < count; ++i) {
    // Each entry first points at the successor; linking the one after it overwrites that, so only
    // the last keeps it. Should next() throw, the vector frees the entries made so far.
    added.push_back(std::make_unique<Entry>(Entry{it->next(), successor, nullptr}));
  }
  // Inserting x, y before b in [a, b] sets a.next = x, then x.next = y; y.next is already b, and
  // b.previous becomes y at the end.
  Entry* predecessor = successor->previous;
  for (std::unique_ptr<Entry>& e : added) {
    e->previous = predecessor;
    predecessor->next = e.get();
    // Ownership passes from the vector to the list here; nothing in this loop can throw halfway.
    predecessor = e.release();
  }
  successor->previous = predecessor;
  size_ += count;
  return true;
}

ListIterator* LinkedList::listIterator() const { return listIterator(0); }

ListIterator* LinkedList::listIterator(int index) const {
  return new ListItr(const_cast<LinkedList*>(this), index);
}

void LinkedList::addFirst(Object* element) { addBefore(element, header_.next); }

void LinkedList::addLast(Object* element) { addBefore(element, &header_); }

Object* LinkedList::getFirst() const {
  // Without the check an empty list would return the header's nullptr, which looks just like a
  // stored null element.
  if (size_ == 0) throw new NoSuchElementException("LinkedList::getFirst");
  return header_.next->element;
}

Object* LinkedList::getLast() const {
  if (size_ == 0) throw new NoSuchElementException("LinkedList::getLast");
  return header_.previous->element;
}

// On an empty list `first` is the header, which unlink() refuses before it changes anything;
// removeLast() relies on the same check.
Object* LinkedList::removeFirst() {
  Entry* first = header_.next;
  Object* element = first->element;
  unlink(first);
  return element;
}

Object* LinkedList::removeLast() {
  Entry* last = header_.previous;
  Object* element = last->element;
  unlink(last);
  return element;
}

#if CLASSLIB_APP
LinkedList* LinkedList::clone() const { return new LinkedList(*this); }
#endif

std::unique_ptr<Object* []> LinkedList::toArray() const {
  auto array = std::make_unique<Object*[]>(size_);
  int i = 0;
  for (const Entry* e = header_.next; e != &header_; e = e->next) array[i++] = e->element;
  return array;
}

// The header stands one step before index 0 and one step after the last. With 5 entries, index 1
// takes two steps forward (1 < 5 / 2) and index 3 takes two steps back.
LinkedList::Entry* LinkedList::entry(int index) const {
  checkRange(index, size_);
  Entry* e = &header_;
  if (index < size_ / 2) {
    for (int i = 0; i <= index; ++i) e = e->next;
  } else {
    for (int i = size_; i > index; --i) e = e->previous;
  }
  return e;
}

LinkedList::Entry* LinkedList::addBefore(Object* element, Entry* successor) {
  // The entry takes over successor->previous before that link is overwritten, and a failed
  // allocation leaves the list untouched.
  Entry* e = new Entry{element, successor, successor->previous};
  e->previous->next = e;
  successor->previous = e;
  ++size_;
  countModification();
  return e;
}

void LinkedList::unlink(Entry* entry) {
  if (entry == &header_) throw new NoSuchElementException("LinkedList::remove");
  entry->previous->next = entry->next;
  entry->next->previous = entry->previous;
  --size_;
  countModification();
  delete entry;
}

// Starts out past the last entry, with the header as next entry and size_ as index. With 4
// entries, index 1 then restarts at the first entry and steps forward once, while index 3 steps
// back once from the header.
LinkedList::ListItr::ListItr(LinkedList* list, int index)
    : list_(list),
      lastReturned_(&list->header_),
      nextEntry_(&list->header_),
      nextIndex_(list->size_),
      expectedModCount_(list->getModCount()) {
  if (index < 0 || index > list->size_) {
    throw new IndexOutOfBoundsException("LinkedList::ListIterator<init>");
  }
  // From the nearer end.
  if (index < list->size_ / 2) {
    nextEntry_ = list->header_.next;
    for (nextIndex_ = 0; nextIndex_ < index; ++nextIndex_) nextEntry_ = nextEntry_->next;
  } else {
    for (; nextIndex_ > index; --nextIndex_) nextEntry_ = nextEntry_->previous;
  }
}

LinkedList::ListItr::~ListItr() = default;

// Compares numbers and reads no entry, so it may be asked even after the list has changed.
bool LinkedList::ListItr::hasNext() const { return nextIndex_ != list_->size_; }

Object* LinkedList::ListItr::next() {
  checkForComodification();
  if (nextIndex_ == list_->size_)
    throw new NoSuchElementException("LinkedList::ListIterator::next");
  lastReturned_ = nextEntry_;
  nextEntry_ = nextEntry_->next;
  ++nextIndex_;
  return lastReturned_->element;
}

void LinkedList::ListItr::remove() {
  checkForComodification();
  // Saved because the entry is gone after unlink(). With nothing returned this is the header's own
  // link, and unlink() then throws with the cursor unmoved.
  Entry* successor = lastReturned_->next;
  // Compared before the entry is freed.
  const bool lastMoveWasPrevious = nextEntry_ == lastReturned_;
  list_->unlink(lastReturned_);
  // After previous() the removed entry was also the next one, so the cursor moves to its successor
  // and keeps its index. After next() the entry lay before the cursor, so the index drops by one.
  if (lastMoveWasPrevious) {
    nextEntry_ = successor;
  } else {
    --nextIndex_;
  }
  // Makes a second remove() or a set() fail until next() or previous() returns another entry.
  lastReturned_ = &list_->header_;
  expectedModCount_ = list_->getModCount();
}

bool LinkedList::ListItr::hasPrevious() const { return nextIndex_ != 0; }

Object* LinkedList::ListItr::previous() {
  checkForComodification();
  if (nextIndex_ == 0) throw new NoSuchElementException("LinkedList::ListIterator::previous");
  nextEntry_ = nextEntry_->previous;
  lastReturned_ = nextEntry_;
  --nextIndex_;
  return lastReturned_->element;
}

void LinkedList::ListItr::set(Object* element) {
  // Tested before the modification count, so an iterator that has returned nothing gives this
  // failure even if the list has changed too.
  if (lastReturned_ == &list_->header_) {
    throw new IllegalStateException("LinkedList::ListIterator::set");
  }
  checkForComodification();
  lastReturned_->element = element;
}

// The new entry goes before the cursor: next() is unaffected by it, and previous() would return
// it.
void LinkedList::ListItr::add(Object* element) {
  checkForComodification();
  lastReturned_ = &list_->header_;
  list_->addBefore(element, nextEntry_);
  ++nextIndex_;
  expectedModCount_ = list_->getModCount();
}

int LinkedList::ListItr::nextIndex() const { return nextIndex_; }

int LinkedList::ListItr::previousIndex() const { return nextIndex_ - 1; }

void LinkedList::ListItr::checkForComodification() const {
  if (list_->getModCount() != expectedModCount_) {
    throw new RuntimeException("LinkedList::ListIterator: concurrent modification");
  }
}

}  // namespace classlib
