#ifndef SAMPLE_SORT_H
#define SAMPLE_SORT_H

// Ascending order of a column of samples. The order is total, so the result
// never depends on the order of the input: -0 comes before +0, and every NaN
// comes after all numbers (those with the sign bit set first). The sort does
// not recurse deeper than a few times log n, whatever the input.

#include <cstdint>
#include <vector>

// from[0..count-1] copied into to, sorted.
void SortSamples(const double* from, double* to, std::int64_t count);
// Strict order used by SortSamples.
bool SampleBefore(double a, double b);

#endif
