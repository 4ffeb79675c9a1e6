#ifndef TESTS_MOVES_SAMPLERSTATISTICS_H
#define TESTS_MOVES_SAMPLERSTATISTICS_H

// Means of correlated chain output with a batch-means standard error, and the
// loop that runs a chain's schedule and records values after every pass.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MCParameters.h"

namespace samplerstats {

struct Estimate {
  double mean = 0;
  double se = 0;  // batch-means standard error of the mean
};

inline Estimate BatchMeans(const std::vector<double>& v, int batches = 40) {
  Estimate e;
  const int per = static_cast<int>(v.size()) / batches;
  std::vector<double> means(batches, 0);
  for (int b = 0; b < batches; b++) {
    for (int i = 0; i < per; i++) means[b] += v[b * per + i];
    means[b] /= per;
    e.mean += means[b];
  }
  e.mean /= batches;
  double var = 0;
  for (double m : means) var += (m - e.mean) * (m - e.mean);
  e.se = std::sqrt(var / (batches - 1) / batches);
  return e;
}

// Values recorded after every pass of the schedule: one series per name.
struct Series {
  std::vector<std::string> names;
  std::vector<std::vector<double>> values;
};

// Runs `burnin` then `passes` passes of p's schedule; after each counted pass
// `record` returns one value per series.
inline Series Run(MCParameters& p, int burnin, int passes, const std::vector<std::string>& names,
                  const std::function<std::vector<double>()>& record) {
  Series s;
  s.names = names;
  s.values.assign(names.size(), {});
  for (int i = 0; i < burnin; i++) p.Move();
  for (int i = 0; i < passes; i++) {
    p.Move();
    const std::vector<double> row = record();
    for (std::size_t k = 0; k < row.size(); k++) s.values[k].push_back(row[k]);
  }
  return s;
}

// |estimate - exact| within `sigmas` standard errors (plus a small absolute
// slack for series that barely vary).
inline std::string Agrees(const Estimate& e, double exact, double sigmas = 5) {
  if (std::fabs(e.mean - exact) <= sigmas * e.se + 1e-9) return "";
  return "mean " + std::to_string(e.mean) + " (se " + std::to_string(e.se) + "), expected " + std::to_string(exact);
}

}  // namespace samplerstats

#endif
