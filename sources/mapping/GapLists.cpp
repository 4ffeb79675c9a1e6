// Gap lists: the missing cells of one data matrix, put back into another
// (the ancestral-sequence program blanks simulated cells that are missing in
// the real alignment); and the ascending copy of an array of doubles.

#include <string>
#include <vector>

#include "Fatal.h"
#include "Quorvane.h"

namespace {

// Sorts to[lo..hi] in place: the first element is the pivot; the elements not
// greater than it fill the scratch range upward from its bottom, the greater
// ones downward from its top, and the pivot takes the meeting index. The two
// sides are independent, so the smaller is sorted by recursion and the larger
// by the loop: the depth stays logarithmic even on sorted input.
void SortRange(double* to, double* scratch, int lo, int hi) {
  while (hi - lo + 1 > 2) {
    const double pivot = to[lo];
    int bottom = lo;
    int top = hi;
    for (int i = lo + 1; i <= hi; i++) {
      if (to[i] <= pivot) {
        scratch[bottom++] = to[i];
      } else {
        scratch[top--] = to[i];
      }
    }
    scratch[bottom] = pivot;
    for (int i = lo; i <= hi; i++) to[i] = scratch[i];
    if (bottom - lo < hi - bottom) {
      SortRange(to, scratch, lo, bottom - 1);
      lo = bottom + 1;
    } else {
      SortRange(to, scratch, bottom + 1, hi);
      hi = bottom - 1;
    }
  }
  if (hi - lo + 1 == 2 && !(to[hi] > to[lo])) {
    const double t = to[lo];
    to[lo] = to[hi];
    to[hi] = t;
  }
}

}  // namespace

int Quorvane::getGAPnumber(int** data) {
  int n = 0;
  for (int i = 0; i < Ntaxa; i++) {
    for (int s = 0; s < Nsite; s++) {
      if (data[i][s] == -1) n++;
    }
  }
  return n;
}

int** Quorvane::getGAPlist(int n, int** data) {
  // Every entry of the list must name a missing cell: a list longer than the
  // count would name cells that putGAPonData then blanks for nothing.
  const int found = getGAPnumber(data);
  if (n != found) {
    Fatal("ERROR in getGAPlist: a list of " + std::to_string(n) +
          " cells asked for, but the matrix has " +
          std::to_string(found) + " missing cells\n");
  }
  int** gap = new int*[2];
  gap[0] = n > 0 ? new int[n]() : nullptr;
  gap[1] = n > 0 ? new int[n]() : nullptr;
  int k = 0;
  for (int i = 0; i < Ntaxa; i++) {
    for (int s = 0; s < Nsite; s++) {
      if (data[i][s] == -1) {
        gap[0][k] = i;
        gap[1][k] = s;
        k++;
      }
    }
  }
  return gap;
}

void Quorvane::putGAPonData(int** gap, int n, int** data) {
  for (int k = 0; k < n; k++) {
    const int i = gap[0][k];
    const int s = gap[1][k];
    if (i < 0 || i >= Ntaxa || s < 0 || s >= Nsite) {
      Fatal("ERROR in putGAPonData: listed cell (" + std::to_string(i) + ", " + std::to_string(s) +
            ") lies outside the " + std::to_string(Ntaxa) + " x " + std::to_string(Nsite) +
            " matrix\n");
    }
    data[i][s] = -1;
  }
}

void Quorvane::deleteGAPlist(int** gap) {
  if (!gap) return;
  delete[] gap[0];
  delete[] gap[1];
  delete[] gap;
}

void Quorvane::quicksort(const double* from, double* to, int count) {
  if (count <= 0) return;
  for (int i = 0; i < count; i++) to[i] = from[i];
  std::vector<double> scratch(count);
  SortRange(to, scratch.data(), 0, count - 1);
}
