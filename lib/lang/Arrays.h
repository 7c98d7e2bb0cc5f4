// Sorting and binary search on plain arrays of numbers, passed as a pointer
// to the first element and a count n (nothing is done for n <= 0). No
// instances, no state, no allocation, nothing thrown.
#pragma once

#include <cstdint>

#include "lib/lang/Build.h"

namespace classlib {

class Arrays {
 public:
  Arrays() = delete;

  // Sort the first n elements ascending in place (not stable): a
  // three-way quicksort with insertion sort below 7 elements. Doubles use
  // the plain comparisons, with no special treatment of NaN or -0.0.
  static void sort(double* x, int n);
  static void sort(int* x, int n);

  // For the first n elements sorted ascending: an index whose element
  // equals `key`, or -1 (never an insertion point). With equal elements,
  // whichever the halving meets first. Ints compare signed, the others
  // unsigned.
#if CLASSLIB_MENU
  static int binarySearch(const uint64_t* x, int n, uint64_t key);
#else
  static int binarySearch(const uint32_t* x, int n, uint32_t key);
#endif
  static int binarySearch(const int* x, int n, int key);
  static int binarySearch(const uint8_t* x, int n, uint8_t key);
};

}  // namespace classlib
