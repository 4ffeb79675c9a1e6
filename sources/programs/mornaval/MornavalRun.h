#ifndef MORNAVAL_RUN_H
#define MORNAVAL_RUN_H

// What one run of the ancestral-sequence program holds across its parts: the
// chain, the model of its samples, the open substitution-map files, the gap
// list of the real alignment, the homoplasy series.

#include <fstream>
#include <memory>
#include <string>

#include "MappingForms.h"

class MCParameters;
class Quorvane;

namespace mornaval {

class Homoplasy;

struct Run {
  MCParameters* param = nullptr;
  Quorvane* state = nullptr;
  std::string chain;  // the bare chain name: every ANC_ file is named from it
  MappingForm model = MappingForm::Matrix;  // of the state's samples (never Poisson)
  std::ofstream bmap;       // "ANC_<chain>.Bmap" (-m)
  std::ofstream bmapTree;   // "ANC_<chain>.Bmap.label.tre" (-m)
  std::ofstream bmapSim;    // "ANC_<chain>.BmapSim" (-u)
  int** gapList = nullptr;  // the missing cells of the real alignment (-p, -u)
  int gapNumber = 0;
  Homoplasy* homoplasy = nullptr;  // with -p
};

// Writes an output file's closing and checks that everything reached it; a
// file that could not be written ends the run with a message and status 1.
void CloseChecked(std::ofstream& os, const std::string& name);
void RequireOpen(std::ofstream& os, const std::string& name);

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
