// bench_draws: where a history draw and a drop of the launcher's schedules go,
// per case: the node and breakpoint states, the history given them, the copy
// to the backup state, the release of both histories, and the energies
// recomputed after a drop. Also counts the draws and drops a schedule pass
// makes (the schedule walk's own rule, run without moves).
//
//   build/bin/bench_draws [seconds per part] [breakpoints] [case label, e.g. "bp protein"]
//
// Times are the thread's processor time. A negative number of seconds -n runs
// each part n times instead, the same work in every build.
//
// Each case is made as bench_moves makes it (generator seeded with 1, the
// launcher's init file, breakpoints replaced when a count is given).

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CaseParameters.h"
#include "ChainPartials.h"
#include "InitScript.h"
#include "LauncherCases.h"
#include "LauncherOptions.h"
#include "MCParameters.h"
#include "MappingForms.h"
#include "MoveTypes.h"
#include "Quorvane.h"
#include "Random.h"

const char* const kProgramDirectory = "/nonexistent-program-directory/";

namespace {

using namespace benchcases;

// Processor time of this thread, in seconds: on a loaded machine the wall
// clock also counts the time the process waits for a processor.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

template <class F>
double PerCall(double budget, F f) {
  long calls = 0;
  const double start = CpuSeconds();
  double elapsed = 0;
  while (budget < 0 ? calls < -budget : (calls < 2 || elapsed < budget)) {
    f();
    calls++;
    elapsed = CpuSeconds() - start;
  }
  return elapsed / calls;
}

// Draws and drops of one pass: the walk's rule with every move left out.
void CountWalk(const MCParameters& p, int& draws, int& drops) {
  std::vector<int> visits(p.MoveTypeNumber, 0);
  bool holds = false;
  draws = drops = 0;
  for (int i = 0; i < p.MoveTypeNumber; i++) {
    if (p.MoveTypeArray[i] == back) {
      if (++visits[i] > p.NIterationArray[i]) {
        visits[i] = 0;
        continue;
      }
      i = std::max(i - static_cast<int>(p.deltaArray[i]) - 1, -1);
      if (i + 1 < p.MoveTypeNumber && MoveTypeRowOf(p.MoveTypeArray[i + 1]).mapped) {
        holds = true;
        draws++;
      }
      continue;
    }
    const bool mapped = MoveTypeRowOf(p.MoveTypeArray[i]).mapped;
    if (!mapped && holds) {
      holds = false;
      drops++;
    } else if (mapped && !holds) {
      holds = true;
      draws++;
    }
  }
}

void RunCase(const Case& c, double budget, int breakpoints) {
  const std::unique_ptr<MCParameters> params = CaseParameters(c, breakpoints, "/tmp/bench-draws-XXXXXX");
  MCParameters& p = *params;
  Quorvane* next = p.GetNextState();
  Quorvane* current = p.GetCurrentState();
  MCParameters::ScheduleOperations ops = p.StateScheduleOperations();
  KeepChainPartials(p);
  next->mLogSampling = -1;
  next->mLogPosterior = -1;
  next->logPosterior();
  current->CloneLogProbs(next);

  int draws = 0, drops = 0;
  CountWalk(p, draws, drops);
  std::printf("\n== %s: %s schedule on %s (%d taxa x %d sites, %d states, %d breakpoints)\n", c.label, c.model,
              c.alignment, p.Ntaxa, p.Nsite, p.Nstate, next->nbBP);
  std::printf("per schedule pass: %d draws, %d drops\n", draws, drops);
  if (p.doMappSamp != Yes) return;

  // One draw, one release and one energy refresh per round, each timed on its own.
  double drawTime = 0, releaseTime = 0, energyTime = 0;
  long rounds = 0;
  std::uint64_t uniforms = 0;
  const double begin = CpuSeconds();
  while (budget < 0 ? rounds < -budget : (rounds < 2 || CpuSeconds() - begin < 3 * budget)) {
    const std::uint64_t before = Random::sdraws;
    const double t0 = CpuSeconds();
    ops.drawMapping();
    const double t1 = CpuSeconds();
    uniforms += Random::sdraws - before;
    ops.deleteMappings();
    const double t2 = CpuSeconds();
    ops.refreshEnergies();
    const double t3 = CpuSeconds();
    drawTime += t1 - t0;
    releaseTime += t2 - t1;
    energyTime += t3 - t2;
    rounds++;
  }
  const double whole = drawTime / rounds;
  const double release = releaseTime / rounds;
  const double energies = energyTime / rounds;

  double** bp = next->newMornavalBPbuffer();
  const std::uint64_t beforeStates = Random::sdraws;
  long stateCalls = 0;
  const MappingForm form = MappingFormOf(*next);
  const double states = PerCall(budget, [&] {
    if (form == MappingForm::Matrix) next->mornavalMatrixWithBP(next->MAPPnodeState, bp);
    else if (form == MappingForm::ZipCATBP) next->mornavalZipCATBP(next->MAPPnodeState, bp);
    else next->mornavalPoissonWithBP(next->MAPPnodeState, bp);
    stateCalls++;
  });
  next->deleteMornavalBPbuffer(bp);
  const std::uint64_t stateUniforms = Random::sdraws - beforeStates;

  std::printf("draw on both states: %.3f ms (node and breakpoint states %.3f, history and copy %.3f)\n",
              1000 * whole, 1000 * states, 1000 * (whole - states));
  std::printf("uniforms per draw: %.0f (node and breakpoint states %.0f)\n", double(uniforms) / rounds,
              double(stateUniforms) / stateCalls);
  std::printf("drop: release %.3f ms, energies %.3f ms\n", 1000 * release, 1000 * energies);
  std::printf("per pass: %.1f ms\n", 1000 * (draws * whole + drops * (release + energies)));
  if (ops.holdsMapping()) ops.deleteMappings();
}

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 2;
  const int breakpoints = argc > 2 ? std::atoi(argv[2]) : -1;
  const std::string only = argc > 3 ? argv[3] : "";
  for (const Case& c : kCases) {
    if (only.empty() || only == c.label) RunCase(c, budget, breakpoints);
  }
  return 0;
}
