// Arrays: binary search of each element type (signed and unsigned
// comparisons, missing keys, empty arrays) and sorting of int and double
// arrays of every length class the pivot rule distinguishes, in several
// orders.
#include "lib/lang/Arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace classlib {
namespace {

#if CLASSLIB_MENU
using WideKey = uint64_t;
#else
using WideKey = uint32_t;
#endif
// Bit 63 in the menu build and bit 31 otherwise: the smallest value that a signed comparison would
// take for a negative one.
constexpr WideKey kTopBit = WideKey{1} << (sizeof(WideKey) * 8 - 1);

TEST(ArraysBinarySearch, IntValuesCompareSigned) {
  const int values[] = {-3, 0, 7};
  const int duplicates[] = {1, 2, 2, 2, 3};
  // For the duplicates, the first probe is (0 + 4) >> 1 = 2, which already holds the key 2, so the
  // result is 2 although indexes 1 and 3 match as well. Searching 7 with n = 2 must miss, because
  // the element at index 2 lies outside the range.
  const struct {
    const int* array;
    int n;
    int key;
    int index;
  } cases[] = {
      {values, 3, 7, 2},        {values, 3, -3, 0},       {values, 3, 0, 1},     {values, 3, 1, -1},
      {values, 3, INT_MIN, -1}, {values, 3, INT_MAX, -1}, {values, 0, 7, -1},    {values, 1, -3, 0},
      {values, 2, 7, -1},       {duplicates, 5, 2, 2},    {duplicates, 5, 3, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Arrays::binarySearch(c.array, c.n, c.key), c.index) << c.key << " n " << c.n;
  }
  const int five[] = {5};
  EXPECT_EQ(Arrays::binarySearch(five, 1, 5), 0);
  EXPECT_EQ(Arrays::binarySearch(five, 1, 6), -1);  // not an insertion point (-2)
  // With n = 0 the upper bound starts at -1, so the loop never runs and the null pointer is not
  // read.
  EXPECT_EQ(Arrays::binarySearch(static_cast<const int*>(nullptr), 0, 5), -1);
}

TEST(ArraysBinarySearch, BytesAndWideValuesCompareUnsigned) {
  const uint8_t bytes[] = {0x01, 0x7F, 0xFF};
  // A signed comparison would miss this key: 0xFF would count as -1, less than the 0x7F probed
  // first, and the search would turn left.
  EXPECT_EQ(Arrays::binarySearch(bytes, 3, uint8_t{0xFF}), 2);
  EXPECT_EQ(Arrays::binarySearch(bytes, 3, uint8_t{0x01}), 0);
  EXPECT_EQ(Arrays::binarySearch(bytes, 3, uint8_t{0x80}), -1);
  EXPECT_EQ(Arrays::binarySearch(bytes, 0, uint8_t{0x01}), -1);

  // Sorted as unsigned: the keys with the top bit set come last.
  const WideKey wide[] = {0, 1, kTopBit - 1, kTopBit, ~WideKey{0}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Arrays::binarySearch(wide, 5, wide[i]), i);
  EXPECT_EQ(Arrays::binarySearch(wide, 5, kTopBit + 1), -1);
  EXPECT_EQ(Arrays::binarySearch(wide, 0, WideKey{0}), -1);
}

// Deterministic values in [0, range).
std::vector<int> pseudoRandomInts(int n, int range) {
  // A linear congruential generator with a fixed seed, so a failing length fails again on the next
  // run. The unsigned arithmetic wraps modulo 2^32 by definition, and the shift drops the low
  // bits, which vary least in such a generator.
  std::vector<int> values;
  uint32_t state = 12345;
  for (int i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    values.push_back(static_cast<int>((state >> 8) % static_cast<uint32_t>(range)));
  }
  return values;
}

// The orders every length is sorted from.
std::vector<std::vector<int>> intOrders(int n) {
  std::vector<int> ascending(n);
  // Centred on zero so that negative values take part: n = 5 gives -2, -1, 0, 1, 2.
  for (int i = 0; i < n; ++i) ascending[i] = i - n / 2;
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  std::vector<int> organPipe(n);
  // Rises and then falls: n = 6 gives 0, 1, 2, 2, 1, 0.
  for (int i = 0; i < n; ++i) organPipe[i] = std::min(i, n - 1 - i);
  std::vector<int> extremes(n);
  // Differences between these values leave the int range, so a sort that compared by subtracting
  // would put them in the wrong order.
  for (int i = 0; i < n; ++i) extremes[i] = i % 3 == 0 ? INT_MIN : (i % 3 == 1 ? INT_MAX : 0);
  return {ascending,
          descending,
          organPipe,
          extremes,
          std::vector<int>(n, 4),
          pseudoRandomInts(n, 3),
          pseudoRandomInts(n, 1000000)};
}

// Lengths around each rule: insertion below 7, the middle at 7, median of
// three to 40, median of nine above.
constexpr int kLengths[] = {0, 1, 2, 5, 6, 7, 8, 9, 39, 40, 41, 42, 100, 1000};

TEST(ArraysSort, IntArraysEndSortedWithTheSameElements) {
  for (const int n : kLengths) {
    for (const std::vector<int>& order : intOrders(n)) {
      // Sorts a copy, since the original order is needed for the permutation check.
      std::vector<int> sorted = order;
      Arrays::sort(sorted.data(), n);
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << n;
      // Sortedness alone would also accept an array overwritten with one repeated value; this
      // shows that no element was lost or duplicated.
      EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), order.begin())) << n;
    }
  }
}

TEST(ArraysSort, DoubleArraysEndSortedWithTheSameElements) {
  for (const int n : kLengths) {
    for (const std::vector<int>& order : intOrders(n)) {
      std::vector<double> values;
      // Quarters are exact in binary, so equal ints stay equal, and values such as 0.25 and 0.5
      // would expose any truncation to int.
      for (const int v : order) values.push_back(v / 4.0);
      std::vector<double> sorted = values;
      Arrays::sort(sorted.data(), n);
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << n;
      EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), values.begin())) << n;
    }
  }
}

TEST(ArraysSort, OnlyTheFirstNElementsMove) {
  int values[] = {3, 2, 1, 0, -1};
  Arrays::sort(values, 3);
  EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{1, 2, 3, 0, -1}));
  // A negative length falls under the insertion sort limit, where the loop condition 0 < -4 fails
  // at once.
  Arrays::sort(values, -4);
  Arrays::sort(static_cast<int*>(nullptr), 0);
  EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{1, 2, 3, 0, -1}));
}

}  // namespace
}  // namespace classlib
