#ifndef POSTERIOR_TEST_H
#define POSTERIOR_TEST_H

// The test step: every active statistic and every taxon's composition distance on
// the original alignment and on each replicate, their summaries and files.

#include <vector>

#include "OstrelRun.h"

namespace ostrel {

void posteriorPredictiveTest(Run& run);
void allocateDistrib(Run& run, int nsim);
void freeDistrib(Run& run);
// Copies s values of `from` into `to` and sorts `to` ascending; NaN sort last.
void quicksort(const double* from, double* to, int s);

// The summaries of one replicate distribution against its observed value.
struct Summary {
  int below = 0;   // replicates at or below the observed value (r)
  double ci = 0;   // width in percent of the smallest central interval reaching it
  double mean = 0;
  double sd = 0;
  double z = 0;
  double q = 0;    // lower-tail fraction r / nbsimu
};
Summary Summarise(const std::vector<double>& values, const std::vector<double>& sorted, double observed);

// Ten bins from the first to the last sorted value; the largest value counts in
// the last bin. Returns the count of each bin.
std::vector<int> HistogramCounts(const std::vector<double>& sorted);

}  // namespace ostrel

#endif
