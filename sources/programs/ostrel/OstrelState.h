#ifndef OSTREL_STATE_H
#define OSTREL_STATE_H

// What the steps of the posterior-predictive program share during one run: the
// chain's run parameters while they are needed, the backup of the original
// alignment with its list of missing cells, and the number of replicates.

#include <memory>
#include <string>
#include <vector>

#include "QuorvStream.h"

class MCParameters;

namespace ostrel {

using Alignment = std::vector<std::vector<int>>;  // [taxon][site], -1 for a missing cell

extern std::unique_ptr<MCParameters> mParam;
extern int size;                   // saved samples of the chain
extern std::string trueDataName;   // the original alignment file
extern Switch dataIsRecovered;
extern int ntaxa, nsite, nState;
extern Alignment backupdata;       // the original alignment
extern int ngap;                   // its missing cells, in row-major order
extern std::vector<int> gaptaxa, gapsite;
extern int nbsimu;                 // replicates to test, or written by this run

}  // namespace ostrel

#endif
