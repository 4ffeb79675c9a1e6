#ifndef OSTREL_RUN_H
#define OSTREL_RUN_H

// What one run of the posterior-predictive program holds across its steps: the
// options it was started with, the chain's run parameters while they are
// needed, the backup of the original alignment with its list of missing cells,
// the replicates, the active statistics and their distributions.

#include <memory>
#include <string>
#include <vector>

#include "OStree.h"
#include "OstrelOptions.h"
#include "QuorvStream.h"

class MCParameters;

namespace ostrel {

using Alignment = std::vector<std::vector<int>>;  // [taxon][site], -1 for a missing cell

struct Run {
  // The statistics follow the options: 0 and 1 always, 2 with the taxon groups,
  // 3 with the labelled tree (given here, read before the run).
  Run(const options& o, std::unique_ptr<OStree> tree);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const options& opt;
  std::unique_ptr<MCParameters> mParam;
  int size = 0;                // saved samples of the chain
  std::string trueDataName;    // the original alignment file (-n, else the chain's)
  std::string simname;         // the replicates are "<simname>SIM_<k>.nex"
  Switch dataIsRecovered = No;
  int ntaxa = 0, nsite = 0, nState = 0;
  Alignment backupdata;        // the original alignment
  int ngap = 0;                // its missing cells, in row-major order
  std::vector<int> gaptaxa, gapsite;
  int nbsimu = 0;              // replicates to test (-t), or written by this run

  // The active statistics, in scoring order, and the labelled tree of statistic 3.
  std::vector<int> activeFunctions;
  std::unique_ptr<OStree> ostree;
  // Per-taxon composition distances left by statistic 1 for the alignment just scored.
  std::vector<double> BUFdiffSPcompo;
  // Each active statistic over the replicates, as scored and sorted.
  std::vector<std::vector<double>> functionDistrib, sortDistrib;

  int nFunction() const { return static_cast<int>(activeFunctions.size()); }
};

}  // namespace ostrel

#endif
