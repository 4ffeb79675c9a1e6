#ifndef PRIORBOUNDS_H
#define PRIORBOUNDS_H

// Constants and range checks shared by the prior energy and its cached form.

namespace priorbounds {

// ln 150: the Uniform breakpoint-count prior's constant (0 to 150 breakpoints,
// counted as 150 on purpose: it is part of the values chains report).
constexpr double LogOf150 = 5.0106352940962555;

// Largest ratio of a mode profile's largest to smallest frequency.
constexpr double ModeStatRatioBound = 20000;

// Penalty of a composition with a zero entry or too wide a spread.
inline bool CompositionOutOfRange(const double* stat, int n, double ratioBound) {
  double smallest = 1;
  double largest = 0;
  for (int j = 0; j < n; j++) {
    if (stat[j] < smallest) smallest = stat[j];
    if (stat[j] > largest) largest = stat[j];
  }
  return smallest == 0 || largest / smallest > ratioBound;
}

}  // namespace priorbounds

#endif
