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

// The twiddles of every stage side by side: the stage of span 2h reads
// exp(sign 2 pi i k / 2h) at h + k, k < h. Those of the largest stage each come
// from their own cosine and sine (no error growing with n by repeated
// products); every smaller stage copies every other one of the next.
std::vector<std::complex<double>> StageTwiddles(std::size_t n, double sign) {
  std::vector<std::complex<double>> w(n);
  const double pi = std::acos(-1.0);
  for (std::size_t k = 0; k < n / 2; k++) {
    const double angle = sign * 2 * pi * static_cast<double>(k) / static_cast<double>(n);
    w[n / 2 + k] = {std::cos(angle), std::sin(angle)};
  }
  for (std::size_t h = n / 4; h >= 1; h /= 2)
    for (std::size_t k = 0; k < h; k++) w[h + k] = w[2 * h + 2 * k];
  return w;
}

// One stage: butterflies of span len over all the points. The points
// are read as pairs of doubles (the layout std::complex guarantees): the
// compiler keeps plain doubles in registers, complex values it spills.
void ButterflyStage(std::vector<std::complex<double>>& points, std::size_t len,
                    const std::vector<std::complex<double>>& twiddles) {
  const std::size_t half = len / 2;
  double* a = reinterpret_cast<double*>(points.data());
  const double* w = reinterpret_cast<const double*>(twiddles.data() + half);
  for (std::size_t start = 0; start < points.size(); start += len) {
    double* top = a + 2 * start;
    double* bottom = top + 2 * half;
    for (std::size_t k = 0; k < half; k++) {
      const double wr = w[2 * k], wi = w[2 * k + 1];
      const double br = bottom[2 * k], bi = bottom[2 * k + 1];
      const double vr = br * wr - bi * wi, vi = br * wi + bi * wr;
      const double ur = top[2 * k], ui = top[2 * k + 1];
      top[2 * k] = ur + vr;
      top[2 * k + 1] = ui + vi;
      bottom[2 * k] = ur - vr;
      bottom[2 * k + 1] = ui - vi;
    }
  }
}

}  // namespace

void FourierTransform(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  if (n < 2) return;
  BitReversalPermutation(a);
  const std::vector<std::complex<double>> twiddle = StageTwiddles(n, inverse ? 1.0 : -1.0);
  for (std::size_t len = 2; len <= n; len <<= 1) ButterflyStage(a, len, twiddle);
}
