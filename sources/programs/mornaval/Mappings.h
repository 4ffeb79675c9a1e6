#ifndef MORNAVAL_MAPPINGS_H
#define MORNAVAL_MAPPINGS_H

#include "MornavalRun.h"

namespace mornaval {

// Samples mapping number n of the run on the state's current sample, under the
// run's model: writes its MAP block (-m), its mapping document (-d), feeds the
// homoplasy counts (-p) and, under the matrix model with -u, maps a data set
// simulated from the sample too.
void SampleMapping(Run& run, int n);

}  // namespace mornaval

#endif
