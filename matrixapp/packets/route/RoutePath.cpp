/*
 * Holds a route as eight bytes plus a count of the nonzero hops at the front. After construction,
 * changes go through push and pop, which move the count and the bytes together; takeOwnHops is
 * built on pop. Text output stops at the count, while toBytes copies the whole array.
 */
#include "matrixapp/packets/route/RoutePath.h"

#include <cstdio>

RoutePath::RoutePath(uint8_t first, uint8_t second) {
  push(first);
  push(second);
}

RoutePath::RoutePath(uint8_t first, uint8_t second, uint8_t third, uint8_t fourth)
    : RoutePath(first, second) {
  push(third);
  push(fourth);
}

RoutePath::RoutePath(const uint8_t* wire, size_t available) {
  // The member initialisers have already zeroed the array, so a short input leaves zeros behind
  // it.
  for (size_t i = 0; i < kWireSize && i < available; ++i) hops_[i] = wire[i];
  while (count_ < kMaxHops && hops_[count_] != 0) ++count_;
}

bool RoutePath::push(uint8_t hop) {
  if (hop == 0 || count_ >= kMaxHops) return false;
  hops_[count_++] = hop;
  for (int i = count_; i < kMaxHops; ++i) hops_[i] = 0;
  return true;
}

bool RoutePath::push(uint8_t first, uint8_t second) { return push(first) && push(second); }

uint8_t RoutePath::pop() {
  if (count_ == 0) return 0;
  const uint8_t last = hops_[--count_];
  hops_[count_] = 0;
  return last;
}

RoutePath::OwnHops RoutePath::takeOwnHops() {
  // 01 85 03 01 has four hops: the last 01 goes, then 03 and 85 are taken, leaving 01.
  if (count_ % 2 == 0) pop();
  const int kivPort = pop();
  const int cipPort = pop();
  return {kivPort, cipPort};
}

void RoutePath::toBytes(uint8_t* out) const {
  for (int i = 0; i < kMaxHops; ++i) out[i] = hops_[i];
}

std::string RoutePath::toString() const {
  std::string text = "[";
  for (int i = 0; i < count_; ++i) {
    // The longest piece, ", 0xFF", needs seven bytes with its terminator.
    char hop[8];
    std::snprintf(hop, sizeof hop, "%s0x%02X", i == 0 ? "" : ", ", unsigned{hops_[i]});
    text += hop;
  }
  return text + "]";
}

void RoutePath::print(std::ostream& out) const { out << " Route" << toString() << "\n"; }
