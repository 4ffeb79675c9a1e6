#ifndef MORNAVAL_RUN_H
#define MORNAVAL_RUN_H

// What one run of the ancestral-sequence program holds across its parts: the
// options it was started with, the chain and its current sample, the model of
// that sample, the counts of drawn states, the open substitution-map files,
// the gap list of the real alignment, the homoplasy series.

#include <memory>
#include <string>
#include <vector>

#include "DurableFile.h"
#include "MornavalOptions.h"

#include "MappingForms.h"

class MCParameters;
class Quorvane;
class icstream;

namespace mornaval {

class Homoplasy;

class AncestralCounts;

struct Run {
  explicit Run(const options& o);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const options& opt;
  std::unique_ptr<MCParameters> param;  // read from "<path><chain>.param"
  std::unique_ptr<Quorvane> state;      // each sample in turn
  std::unique_ptr<icstream> sampleFile; // "<path><chain>.chain", read once through
  std::string chain;  // the bare chain name: every ANC_ file is named from it
  int samples = 0;    // read from the start of the sample file
  int burnin = 0;     // of them, skipped before counting
  MappingForm model = MappingForm::Matrix;  // of the state's samples (never Poisson)
  std::vector<std::string> inputs;  // the chain's files: no output may replace them
  std::unique_ptr<AncestralCounts> counts;
  double** node = nullptr;  // the drawn states of one sample, [Nnode][Nsite]
  // Written as the samples are read, put in place at the end.
  std::unique_ptr<files::DurableFile> bmap;      // "ANC_<chain>.Bmap" (-m)
  std::unique_ptr<files::DurableFile> bmapTree;  // "ANC_<chain>.Bmap.label.tre" (-m)
  std::unique_ptr<files::DurableFile> bmapSim;   // "ANC_<chain>.BmapSim" (-u)
  int** gapList = nullptr;  // the missing cells of the real alignment (-p, -u)
  int gapNumber = 0;
  std::unique_ptr<Homoplasy> homoplasy;  // with -p
};

// The alignment of the state (shared with the run parameters) is replaced for
// the life of this object and put back when it ends, however it ends.
class AlignmentSwap {
 public:
  explicit AlignmentSwap(Quorvane& state);
  ~AlignmentSwap();
  AlignmentSwap(const AlignmentSwap&) = delete;
  AlignmentSwap& operator=(const AlignmentSwap&) = delete;
  // Makes the first Ntaxa rows of `matrix` the alignment (copied).
  void Use(int** matrix);

 private:
  Quorvane& state_;
  int** kept_;
};

// Simulates a data set from the state's sample (the alignment is overwritten;
// keep it with an AlignmentSwap first), with the gaps of the real alignment put
// back into the leaf rows. Returns the simulated state of every node as
// int [Nnode][Nsite], released with Quorvane::deleteMornavalNodeBufferAsInt.
int** SimulatedNodeStates(Run& run);

}  // namespace mornaval

#endif
