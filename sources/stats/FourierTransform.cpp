#include "FourierTransform.h"

#include <cmath>
#include <utility>

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

namespace {

void BitReversalPermutation(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; i++) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
}

}  // namespace

void FourierTransform(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  if (n < 2) return;
  BitReversalPermutation(a);
  const double pi = std::acos(-1.0);
  const double sign = inverse ? 1.0 : -1.0;
  // The twiddles of the largest stage, each from its own cosine and sine rather
  // than by repeated multiplication, so their error does not grow with n; the
  // smaller stages take every (n / len)-th of them.
  std::vector<std::complex<double>> twiddle(n / 2);
  for (std::size_t k = 0; k < n / 2; k++) {
    const double angle = sign * 2 * pi * static_cast<double>(k) / static_cast<double>(n);
    twiddle[k] = {std::cos(angle), std::sin(angle)};
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t half = len / 2;
    const std::size_t stride = n / len;
    for (std::size_t start = 0; start < n; start += len) {
      for (std::size_t k = 0; k < half; k++) {
        const std::complex<double> u = a[start + k];
        const std::complex<double> b = a[start + k + half];
        const std::complex<double> w = twiddle[k * stride];
        // Written out: the library's complex product also checks for NaN and infinities.
        const std::complex<double> v(b.real() * w.real() - b.imag() * w.imag(),
                                     b.real() * w.imag() + b.imag() * w.real());
        a[start + k] = u + v;
        a[start + k + half] = u - v;
      }
    }
  }
}
