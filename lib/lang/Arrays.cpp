#include "lib/lang/Arrays.h"

#include <algorithm>
#include <utility>

namespace classlib {
namespace {

template <typename T>
int binarySearchOf(const T* x, int n, T key) {
  int lo = 0;
  int hi = n - 1;
  while (lo <= hi) {
    // In 64 bits: lo + hi leaves the int range on an array of more than
    // 2^30 elements.
    const int mid = static_cast<int>((int64_t{lo} + hi) >> 1);
    if (x[mid] < key) {
      lo = mid + 1;
    } else if (x[mid] > key) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  return -1;
}

// Below this length a range is sorted by insertion.
constexpr int kInsertionSortBelow = 7;
// Above this length the pivot is the median of three medians.
constexpr int kMedianOfNineAbove = 40;

template <typename T>
void insertionSort(T* x, int off, int len) {
  for (int i = off; i < off + len; ++i) {
    for (int j = i; j > off && x[j - 1] > x[j]; --j) std::swap(x[j], x[j - 1]);
  }
}

// The index of the median of x[i], x[j] and x[k].
template <typename T>
int medianOfThree(const T* x, int i, int j, int k) {
  if (x[i] < x[j]) return x[j] < x[k] ? j : (x[i] < x[k] ? k : i);
  return x[j] > x[k] ? j : (x[i] > x[k] ? k : i);
}

// The middle for 7 elements, the median of first, middle and last up to
// 40, the median of three such medians above.
template <typename T>
int pivotIndex(const T* x, int off, int len) {
  int m = off + (len >> 1);
  if (len > kInsertionSortBelow) {
    int l = off;
    int h = off + len - 1;
    if (len > kMedianOfNineAbove) {
      const int s = len >> 3;
      l = medianOfThree(x, l, l + s, l + 2 * s);
      m = medianOfThree(x, m - s, m, m + s);
      h = medianOfThree(x, h - 2 * s, h - s, h);
    }
    m = medianOfThree(x, l, m, h);
  }
  return m;
}

// Exchanges the n elements from a with the n elements from b, pairwise.
template <typename T>
void exchangeRuns(T* x, int a, int b, int n) {
  for (int i = 0; i < n; ++i) std::swap(x[a + i], x[b + i]);
}

template <typename T>
void sortRange(T* x, int off, int len) {
  if (len < kInsertionSortBelow) {
    insertionSort(x, off, len);
    return;
  }
  const T v = x[pivotIndex(x, off, len)];
  // Partition into [= v | < v | > v | = v]: p and t bound the runs equal to
  // the pivot at both ends, q and r the unscanned middle.
  int p = off;
  int q = off;
  int r = off + len - 1;
  int t = r;
  while (true) {
    for (; q <= r && x[q] <= v; ++q) {
      if (x[q] == v) std::swap(x[p++], x[q]);
    }
    for (; r >= q && x[r] >= v; --r) {
      if (x[r] == v) std::swap(x[r], x[t--]);
    }
    if (q > r) break;
    std::swap(x[q++], x[r--]);
  }
  // The runs equal to the pivot move to the middle.
  const int end = off + len;
  int s = std::min(p - off, q - p);
  exchangeRuns(x, off, q - s, s);
  s = std::min(t - r, end - t - 1);
  exchangeRuns(x, q, end - s, s);
  if (q - p > 1) sortRange(x, off, q - p);
  if (t - r > 1) sortRange(x, end - (t - r), t - r);
}

}  // namespace

void Arrays::sort(double* x, int n) { sortRange(x, 0, n); }

void Arrays::sort(int* x, int n) { sortRange(x, 0, n); }

#if CLASSLIB_MENU
int Arrays::binarySearch(const uint64_t* x, int n, uint64_t key) {
  return binarySearchOf(x, n, key);
}
#else
int Arrays::binarySearch(const uint32_t* x, int n, uint32_t key) {
  return binarySearchOf(x, n, key);
}
#endif

int Arrays::binarySearch(const int* x, int n, int key) { return binarySearchOf(x, n, key); }

int Arrays::binarySearch(const uint8_t* x, int n, uint8_t key) { return binarySearchOf(x, n, key); }

}  // namespace classlib
