// The walk over the move schedule: one pass runs every move entry its repeat
// count of times, and every "back" entry sends the walk back over the entries
// before it. The walk keeps the running statistics of each entry (runs, sum
// of results, whole seconds) and, with substitution mapping on, keeps a
// sampled mapping on both states exactly while mapped moves run.
//
// A history's density is the untempered likelihood of one model, so the
// mapped moves leave prior x likelihood invariant and nothing else. While the
// chain is tempered (Beta below 1) or blends two models (a switch weight
// strictly between 0 and 1), the walk draws no history and drops any it
// holds, and the mapped move types run their likelihood forms, which score
// the tempered, blended energy.

#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveTypes.h"

namespace {

// First entry of the loop of the back entry at index j.
int LoopStart(int j, double delta) {
  const int start = j - static_cast<int>(delta);
  return start < 0 ? 0 : start;
}

bool PureWeight(double w) { return w == 0 || w == 1; }

}  // namespace

bool MCParameters::HistoriesScoreTheTarget() const {
  return Beta == 1 && PureWeight(RASModelSwitch) && PureWeight(SUBModelSwitch) &&
         PureWeight(BPIModelSwitch) && PureWeight(TOPOModelSwitch);
}

void MCParameters::checkBackMove() {
  std::vector<int> backs;
  std::vector<int> starts;
  for (int j = 0; j < MoveTypeNumber; j++) {
    if (MoveTypeArray[j] == back) {
      backs.push_back(j);
      starts.push_back(LoopStart(j, deltaArray[j]));
    }
  }
  if (backs.size() < 2) return;
  for (std::size_t a = 0; a < backs.size(); a++) {
    for (std::size_t b = a + 1; b < backs.size(); b++) {
      const int m = backs[a];  // the earlier back entry
      const int sm = starts[a];
      const int sk = starts[b];
      // Accepted: the earlier loop lies inside the later one's range, or the
      // later loop starts after the earlier back entry. Never at that entry.
      const bool accepted = (m != sk) && (sm >= sk || sk > m);
      if (!accepted) {
        Fatal("ERROR in initfile, bad use of back move:  there are some infinit loop\n");
      }
    }
  }
}

void MCParameters::MoveWith(const ScheduleOperations& operations) {
  std::vector<int> visits(MoveTypeNumber, 0);
  const bool histories = doMappSamp == Yes && HistoriesScoreTheTarget();
  Chrono timer;
  auto timed = [&timer](double& total, const std::function<void()>& work) {
    timer.Reset();
    timer.Start();
    work();
    timer.Stop();
    total += timer.GetTime();
  };

  for (int i = 0; i < MoveTypeNumber; i++) {
    if (MoveTypeArray[i] == back) {
      const int b = i;
      visits[b]++;
      if (visits[b] > NIterationArray[b]) {
        visits[b] = 0;
        continue;  // the loop is finished
      }
      i = i - static_cast<int>(deltaArray[b]) - 1;
      if (i < -1) i = -1;
      const int resume = i + 1;
      if (histories && resume < MoveTypeNumber && MoveTypeRowOf(MoveTypeArray[resume]).mapped) {
        // Redraw the mapping before the loop runs its mapped moves again.
        timed(TimeArray[b], [&] {
          if (operations.holdsMapping()) operations.deleteMappings();
          operations.drawMapping();
        });
      }
      continue;
    }

    const MoveType type = MoveTypeArray[i];
    if (doMappSamp == Yes) {
      const bool mapped = histories && MoveTypeRowOf(type).mapped;
      const bool holds = operations.holdsMapping();
      if (!mapped && holds) {
        // The mapping is dropped before a move that does not keep it.
        timed(TimeArray[i], [&] {
          operations.deleteMappings();
          operations.refreshEnergies();
        });
      } else if (mapped && !holds) {
        // A mapping is drawn before the first mapped move.
        timed(TimeArray[i], [&] { operations.drawMapping(); });
      }
    }
    for (int r = 0; r < NIterationArray[i]; r++) {
      timer.Reset();
      timer.Start();
      const double result = operations.runMove(type, deltaArray[i], NArray[i]);
      timer.Stop();
      NCallArray[i] += 1;
      SuccessArray[i] += result;
      TimeArray[i] += timer.GetTime();
    }
  }
}
