#ifndef FOURIER_TRANSFORM_H
#define FOURIER_TRANSFORM_H

// An iterative radix-2 fast Fourier transform, in place, for the lagged sums of
// long columns (a column of 10^6 samples needs 2^21 points).

#include <complex>
#include <vector>

// The discrete Fourier transform of a (whose size must be a power of 2):
// a_k <- sum_j a_j exp(-2 pi i jk / N), or with +2 pi i when `inverse` (not
// divided by N).
void FourierTransform(std::vector<std::complex<double>>& a, bool inverse);

// The smallest power of 2 at least n (1 for n = 0).
std::size_t PowerOfTwoAtLeast(std::size_t n);

#endif
