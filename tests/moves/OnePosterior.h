#ifndef TESTS_MOVES_ONE_POSTERIOR_H
#define TESTS_MOVES_ONE_POSTERIOR_H

// The check that the mapped forms of the moves and their likelihood forms
// target one model: the same chain run with and without sampled substitution
// histories must give the same posterior means.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MoveFixture.h"
#include "SamplerStatistics.h"

namespace movefixture {

// A value read from the state after every pass, and its name in messages.
struct Watched {
  std::string name;
  std::function<double(Quorvane&)> value;
};

// Runs the chain of `head` (settings and schedule, without "End") on `rows`,
// its state from `state(mapped)`, with and without histories (generator seed
// 3): `burnin` passes dropped, `passes` recorded. The posterior means of the
// watched values must agree within five batch-means standard errors.
inline void ExpectOnePosterior(const std::string& head, const std::function<std::string(bool)>& state,
                               const std::vector<std::string>& rows, int burnin, int passes,
                               const std::vector<Watched>& watched) {
  std::vector<samplerstats::Estimate> estimates[2];
  for (int mapped = 0; mapped < 2; mapped++) {
    auto p = Chain(head + "End\n", state(mapped == 1), rows, 3);
    Quorvane& q = *p->nextState;
    std::vector<std::string> names;
    for (const Watched& w : watched) names.push_back(w.name);
    auto s = samplerstats::Run(*p, burnin, passes, names, [&] {
      std::vector<double> row;
      for (const Watched& w : watched) row.push_back(w.value(q));
      return row;
    });
    for (auto& series : s.values) estimates[mapped].push_back(samplerstats::BatchMeans(series));
  }
  for (std::size_t k = 0; k < watched.size(); k++) {
    const auto& a = estimates[0][k];
    const auto& b = estimates[1][k];
    const double se = std::sqrt(a.se * a.se + b.se * b.se);
    EXPECT_LT(std::fabs(a.mean - b.mean), 5 * se + 1e-9)
        << watched[k].name << ": without histories " << a.mean << " (se " << a.se << "), with " << b.mean
        << " (se " << b.se << ")";
  }
}

}  // namespace movefixture

#endif
