#ifndef TESTS_COMMON_COMPOSITIONS_H
#define TESTS_COMMON_COMPOSITIONS_H

// Compositions as the independent references of the tests build them: scaled
// to sum to one, and the normalised element-wise product of two (the law of a
// CAT profile under a breakpoint composition).

#include <cstddef>
#include <vector>

namespace compositions {

inline std::vector<double> Normalised(std::vector<double> v) {
  double sum = 0;
  for (double x : v) sum += x;
  for (double& x : v) x /= sum;
  return v;
}

inline std::vector<double> ProductLaw(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> c(a.size());
  for (std::size_t i = 0; i < a.size(); i++) c[i] = a[i] * b[i];
  return Normalised(c);
}

}  // namespace compositions

#endif  // TESTS_COMMON_COMPOSITIONS_H
