#include "SampleSort.h"

#include <algorithm>
#include <cmath>

namespace {
// 0 for a number, 1 for a NaN with its sign bit set, 2 for any other NaN.
int NanRank(double x) {
  if (!std::isnan(x)) return 0;
  return std::signbit(x) ? 1 : 2;
}
}  // namespace

bool SampleBefore(double a, double b) {
  const int ra = NanRank(a);
  const int rb = NanRank(b);
  if (ra != rb) return ra < rb;
  if (ra != 0) return false;
  if (a != b) return a < b;
  return std::signbit(a) && !std::signbit(b);  // -0 before +0
}

void SortSamples(const double* from, double* to, std::int64_t count) {
  if (count <= 0) return;
  std::copy(from, from + count, to);
  // Introsort: quicksort that falls back on heapsort before its depth grows
  // beyond about 2 log n.
  std::sort(to, to + count, SampleBefore);
}
