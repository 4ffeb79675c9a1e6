#ifndef LOGESTIMATE_H
#define LOGESTIMATE_H

// The natural logarithm of a positive normal double, within an absolute 1e-11
// from 2^-53 to 2, without a library call and with a short chain of dependent
// operations: the rejection draws take one per waiting time only to decide on
// which side of a segment's end a path stands, with a margin far wider than
// this error, and take the library's own wherever a time is kept.
//
// x = 2^e m with m in [1, 2); c is the centre of m's 1/256th of [1, 2), so that
// m / c = 1 + t with |t| < 2^-9, and log x = e ln 2 + log c + log(1 + t), the
// last from its series up to t^3 (the rest is below 2^-36 / 4).

#include <cmath>
#include <cstdint>
#include <cstring>

namespace mapping {

struct LogTable {
  static constexpr int kCells = 256;
  double inverseCentre[kCells];
  double logCentre[kCells];
  LogTable() {
    for (int i = 0; i < kCells; i++) {
      const double c = 1 + (i + 0.5) / kCells;
      inverseCentre[i] = 1 / c;
      logCentre[i] = std::log(c);
    }
  }
};

inline const LogTable& TheLogTable() {
  static const LogTable table;
  return table;
}

// x must be a positive normal number (not 0, infinite, undefined or subnormal).
inline double LogEstimate(double x, const LogTable& table) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int e = static_cast<int>(bits >> 52) - 1023;
  const int i = static_cast<int>((bits >> 44) & (LogTable::kCells - 1));
  const std::uint64_t mantissaBits = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52);
  double m;
  std::memcpy(&m, &mantissaBits, sizeof m);
  const double t = m * table.inverseCentre[i] - 1;
  // t - t^2 / 2 + t^3 / 3, its two halves formed side by side
  const double series = t + (t * t) * (t * (1.0 / 3) - 0.5);
  return (e * 0.69314718055994530942 + table.logCentre[i]) + series;
}

}  // namespace mapping

#endif
