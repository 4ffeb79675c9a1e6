#ifndef REPLICATE_SIMULATION_H
#define REPLICATE_SIMULATION_H

// Loading the chain with a backup of its original alignment, and the replicate
// alignments simulated from its retained samples.

#include "OstrelRun.h"

namespace ostrel {

// Reads "<chain>.param" (and with it the chain's alignment), calls Update and
// copies the alignment into the backup.
void initMparam(Run& run);
// Copies an alignment into the backup and lists its missing cells in row-major
// order; made once per run.
void recoverOriginalData(Run& run, const Alignment& data, int ns, int nt, int sta);
// Writes "<chain>SIM_<k>.nex" for every replicate of every retained sample.
void simulateData(Run& run);

}  // namespace ostrel

#endif
