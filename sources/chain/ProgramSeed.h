#ifndef PROGRAM_SEED_H
#define PROGRAM_SEED_H

// Seeds the process-wide generator as the chain programs (the runner and the
// chain creator) do: from the process identifier, so that two chains started
// alike still differ; or, when the environment variable QUORVANE_SEED holds an
// integer, from that integer, so that a run can be repeated exactly. A value
// that is not an integer ends the process with status 1.
void SeedChainProgram();

#endif
