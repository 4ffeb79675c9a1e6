#ifndef PROGRAM_SEED_H
#define PROGRAM_SEED_H

#include <cstdint>

// Seeds the process-wide generator as the chain programs (the runner and the
// chain creator) do, and returns the seed used. By default the seed mixes the
// system's entropy source with the process identifier and the time, so that
// chains started together, or a chain restarted, take unrelated streams; when
// the environment variable QUORVANE_SEED holds an integer (any value from
// -2^63 to 2^64 - 1, a negative one standing for its two's complement), that
// integer is the seed, so a run can be repeated exactly. A value that is not
// such an integer ends the process with status 1.
std::uint64_t SeedChainProgram();

#endif
