#ifndef TESTS_COMMON_MOVEHARNESS_H
#define TESTS_COMMON_MOVEHARNESS_H

// The invariant harness of the moves. After every move, accepted or not:
//   - the two states are equal: their chain records byte for byte, and every
//     cache the move protocol keeps equal (per-site energies, the reference and
//     breakpoint matrices, discrete gamma rates, compressed profiles, CAT x BP
//     products, stored and cached partial vectors, the held history);
//   - without a held history, the cached energies of the working state equal a
//     recomputation from stale markers (prior, likelihood, posterior and every
//     site energy) to a relative 1e-9, a full one even when the state keeps
//     its partial vectors;
//   - with a held history (mapped moves), both states hold the same mapping
//     energy, which equals minus the sum of the per-site density buffers and a
//     recomputation from the held history; the area buffers add up; the cached
//     prior equals a recomputation.
// A recomputation puts back every value it overwrites, so a checked run follows
// the same path as an unchecked one.
//
// Use: build the run parameters and states (an init file read with
// InitFromFile, then currentState->Initialise() and Update()), then
//     moveharness::Report r = moveharness::RunSchedule(param, passes);
//     EXPECT_EQ(r.failure, "") << "after " << r.moves << " moves";
// runs `passes` passes of param's own schedule (the walk of MCParameters::Move,
// with its mapping draws and drops) and checks after every move; or
//     EXPECT_EQ(moveharness::MoveAndCheck(param, BPmoveStationary, 1, 2), "");
// runs and checks one move. CheckStates gives the checks alone. Add the
// source tests/common/MoveHarness.cpp to the test's SOURCES.

#include <string>

#include "MCParameters.h"

namespace moveharness {

struct Report {
  long moves = 0;        // moves run
  double successes = 0;  // sum of their results
  std::string failure;   // the first failed check ("" when none), naming the move
};

// Every check above on param's two states; "" when all hold.
std::string CheckStates(MCParameters& param, double relativeTolerance = 1e-9);

// Runs `passes` passes of param's schedule with a check after every move and
// after every mapping draw and drop; stops checking at the first failure.
Report RunSchedule(MCParameters& param, int passes, double relativeTolerance = 1e-9);

// One move on nextState with currentState as backup, then the checks.
std::string MoveAndCheck(MCParameters& param, MoveType type, double delta, int N,
                         double relativeTolerance = 1e-9);

// The chain record of a state, as bytes.
std::string RecordBytes(Quorvane& state);

}  // namespace moveharness

#endif
