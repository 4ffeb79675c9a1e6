// bench_moves: time per call of each move type of the launcher's "bp" and
// "catbp" schedules on the bench alignments (32 taxa x 1000 sites, DNA and
// protein), and that time divided by the time of one full likelihood
// evaluation of the same state.
//
//   build/bin/bench_moves [seconds per move type] [breakpoints]   (default 2, as the launcher)
//   build/bin/bench_moves <seconds> draws               (history draws only)
//
// With a breakpoint count, the init file starts every case with that many
// breakpoints instead of the launcher's own count (0 for one area over the
// whole tree, where a mapped move's area is everything).
//
// Each case writes the launcher's init file into a scratch directory, reads it
// as a new chain does (generator seeded with 1, InitFromFile, Update), times
// full evaluations of the likelihood (cache marked stale before each), and
// then each move type of the schedule in turn (the states keeping their
// partial vectors, as a chain's do), with the tuning value and count
// of its first schedule entry; a mapped type runs with a sampled history held
// (one is drawn first, as the schedule walk does), any other type without.
// The time of one history draw is reported too. Move types whose moves are not
// in this build are listed as not timed: add a type to kTimed when its moves
// land.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "CaseParameters.h"
#include "ChainPartials.h"
#include "InitScript.h"
#include "LauncherCases.h"
#include "LauncherOptions.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "MoveTypes.h"

const char* const kProgramDirectory = "/nonexistent-program-directory/";

namespace {

using namespace benchcases;

// The move types whose moves this build has.
const std::set<MoveType> kTimed = {
    TreeLength,       OneBranchLength,   AllBranchLength, DirRate,          Rate,
    Gamma,            Pconst,            RefStationaryM,  RefStatCenterM,   RefStatAlphaM,
    RefRelativeRate,  BPmoveStationary,  beforeRoot,      BPmoveHPVector,   BPmoveHPConcentration,
    BPmoveBetaModeBP, MeanLengthHP,      HPmeanNBBP,
    BPnodeSliding,    BPspr,             BProot,          BProotSliding,
    BPcreateDelete,   BPmoveAbscisse,    ModeStationary,  ModeStatCenterM,  ModeStatAlphaM,  ModeRelativeRate,  SwitchMode,  Alpha,
};

// Seconds per call of f, called for about `budget` seconds (at least twice).
template <class F>
double PerCall(double budget, F f, long* callsOut = nullptr) {
  long calls = 0;
  const Clock::time_point start = Clock::now();
  double elapsed = 0;
  while (calls < 2 || elapsed < budget) {
    f();
    calls++;
    elapsed = Seconds(Clock::now() - start);
  }
  if (callsOut) *callsOut = calls;
  return elapsed / calls;
}

void RunCase(const Case& c, double budget, int breakpoints, bool drawsOnly) {
  const std::unique_ptr<MCParameters> params = CaseParameters(c, breakpoints, "/tmp/bench-moves-XXXXXX");
  MCParameters& p = *params;
  Quorvane* next = p.GetNextState();
  Quorvane* current = p.GetCurrentState();
  MCParameters::ScheduleOperations ops = p.StateScheduleOperations();

  // one full likelihood evaluation, on a state that holds no history
  const double full = PerCall(budget, [&] {
    next->mLogSampling = -1;
    next->logSampling();
  });
  // The moves run as a chain runs them, through kept partial vectors.
  KeepChainPartials(p);
  next->mLogSampling = -1;
  next->mLogPosterior = -1;
  next->logPosterior();
  current->CloneLogProbs(next);

  std::printf("\n== %s: %s schedule on %s (%d taxa x %d sites, %d states, %d breakpoints, %d modes, %d rate "
              "categories)\n",
              c.label, c.model, c.alignment, p.Ntaxa, p.Nsite, p.Nstate, next->nbBP, next->Nmode, p.GammaNcat);
  std::printf("full likelihood evaluation: %.3f ms\n", 1000 * full);
  if (p.doMappSamp == Yes) {
    const double draw = PerCall(budget, [&] {
      if (ops.holdsMapping()) ops.deleteMappings();
      ops.drawMapping();
    });
    std::printf("history draw (both states): %.3f ms, %.2f full evaluations\n", 1000 * draw, draw / full);
  }
  std::printf("%-22s %8s %6s %10s %12s %9s\n", "move type", "delta", "N", "ms/call", "/full eval", "accepted");
  std::set<MoveType> seen;
  for (int i = 0; !drawsOnly && i < p.MoveTypeNumber; i++) {
    const MoveType type = p.MoveTypeArray[i];
    if (type == back || !seen.insert(type).second) continue;
    if (kTimed.count(type) == 0) {
      std::printf("%-22s %8s %6s %10s\n", MoveTypeRowOf(type).name, "", "", "not timed (not in this build)");
      continue;
    }
    const bool mapped = p.doMappSamp == Yes && MoveTypeRowOf(type).mapped;
    if (mapped && !ops.holdsMapping()) ops.drawMapping();
    if (!mapped && ops.holdsMapping()) {
      ops.deleteMappings();
      ops.refreshEnergies();
    }
    double success = 0;
    long calls = 0;
    const double perCall = PerCall(
        budget, [&] { success += next->Move(type, p.deltaArray[i], p.NArray[i], current); }, &calls);
    std::printf("%-22s %8g %6d %10.3f %12.4f %9.3f\n", MoveTypeRowOf(type).name, p.deltaArray[i], p.NArray[i],
                1000 * perCall, perCall / full, success / calls);
    std::fflush(stdout);
  }
  if (ops.holdsMapping()) ops.deleteMappings();
}

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 2;
  const bool drawsOnly = argc > 2 && std::string(argv[2]) == "draws";
  const int breakpoints = argc > 2 && !drawsOnly ? std::atoi(argv[2]) : -1;
  for (const Case& c : kCases) RunCase(c, budget, breakpoints, drawsOnly);
  return 0;
}
