/*
 * Reduces an alignment to one number in four ways, selected by index through dispatchFunction.
 * Cells hold state numbers below nState, or -1 when missing, and the sizes are taken from the run
 * rather than from the table, so a replicate must have the original's dimensions. The scores are
 * computed afresh on each call, but GETmaxDiffToEmpD also leaves its per-row distances in the run,
 * where its next call overwrites them.
 */
#include "PPStatistics.h"

#include <cmath>


namespace ostrel {

// Indexed by the same numbers as the switch in dispatchFunction, so both must keep one order.
// posteriorPredictiveTest also builds output file names from these.
const char* const functionName[4] = {"nStatePerSite", "maxDiffToEmpD", "homoplasie", "minBiParCommonDiv"};

double dispatchFunction(Run& run, int f, const Alignment& data) {
  switch (f) {
    case 0: return GETnStatePerSite(run, data);
    case 1: return GETmaxDiffToEmpD(run, data);
    case 2: return GETg1equalG2diffOther(run, data);
    default: return GETminBiParCommonDiversity(run, data);
  }
}

double GETnStatePerSite(const Run& run, const Alignment& data) {
  const int ntaxa = run.ntaxa, nsite = run.nsite, nState = run.nState;
  double total = 0;
  std::vector<char> seen(nState);
  for (int j = 0; j < nsite; j++) {
    std::fill(seen.begin(), seen.end(), 0);
    int distinct = 0;
    for (int i = 0; i < ntaxa; i++) {
      int x = data[i][j];
      // A state counts once per site: columns {0,0,1} and {2,-1,2} give 2 and 1, a mean of 1.5. A
      // column of missing cells adds 0 but still counts in the divisor.
      if (x != -1 && !seen[x]) {
        seen[x] = 1;
        distinct++;
      }
    }
    total += distinct;
  }
  return total / nsite;
}

double GETmaxDiffToEmpD(Run& run, const Alignment& data) {
  const int ntaxa = run.ntaxa, nsite = run.nsite, nState = run.nState;
  std::vector<double> overall(nState, 0.0);
  for (int i = 0; i < ntaxa; i++) {
    for (int j = 0; j < nsite; j++) {
      if (data[i][j] != -1) overall[data[i][j]] += 1;
    }
  }
  // ngap was counted on the original alignment, so these frequencies sum to 1 only when the data
  // scored has as many missing cells. simulateData ensures that by restoring the gaps.
  const double known = static_cast<double>(ntaxa) * nsite - run.ngap;
  for (double& p : overall) p /= known;

  double largest = 0;
  std::vector<double> own(nState);
  for (int i = 0; i < ntaxa; i++) {
    std::fill(own.begin(), own.end(), 0.0);
    int missing = 0;
    for (int j = 0; j < nsite; j++) {
      if (data[i][j] == -1)
        missing++;
      else
        own[data[i][j]] += 1;
    }
    double d = 0;
    for (int k = 0; k < nState; k++) {
      // Scaled by the row's own known cells. Against overall frequencies (0.5, 0.5), a row holding
      // only state 0 gets 0.25 + 0.25 = 0.5, a squared distance.
      double q = own[k] / (nsite - missing);
      d += (q - overall[k]) * (q - overall[k]);
    }
    run.BUFdiffSPcompo[i] = d;
    if (d > largest) largest = d;
  }
  return largest;
}

double GETg1equalG2diffOther(const Run& run, const Alignment& data) {
  const int ntaxa = run.ntaxa, nsite = run.nsite, nState = run.nState;
  std::vector<char> inGroup(ntaxa, 0);
  for (int row : run.opt.homoplasieG1) inGroup[row] = 1;
  for (int row : run.opt.homoplasieG2) inGroup[row] = 2;
  std::vector<char> inG1(nState), inG2(nState), inOther(nState);
  double score = 0;
  for (int j = 0; j < nsite; j++) {
    std::fill(inG1.begin(), inG1.end(), 0);
    std::fill(inG2.begin(), inG2.end(), 0);
    std::fill(inOther.begin(), inOther.end(), 0);
    for (int i = 0; i < ntaxa; i++) {
      int x = data[i][j];
      if (x == -1) continue;
      if (inGroup[i] == 1)
        inG1[x] = 1;
      else if (inGroup[i] == 2)
        inG2[x] = 1;
      else
        inOther[x] = 1;
    }
    int common = 0, alsoElsewhere = 0;
    for (int k = 0; k < nState; k++) {
      // Keeps states found in both groups and in no other row. If both groups show {0,1} and the
      // others show {1}, common is 2, alsoElsewhere is 1 and the site adds 1.
      if (inG1[k] && inG2[k]) {
        common++;
        if (inOther[k]) alsoElsewhere++;
      }
    }
    score += common - alsoElsewhere;
  }
  return score / nsite;
}

double GETminBiParCommonDiversity(const Run& run, const Alignment& data) {
  const int nsite = run.nsite, nState = run.nState;
  const OStree& tree = *run.ostree;
  double smallest = 1e8;
  std::vector<std::vector<int>> clade(nsite, std::vector<int>(nState));
  std::vector<std::vector<int>> rest(nsite, std::vector<int>(nState));
  // Each branch splits the taxa in two, and both tables are cleared first so that no state carries
  // over from the previous branch. run.ostree must be set.
  for (int k = 0; k < tree.nBranch - 1; k++) {
    for (int j = 0; j < nsite; j++) {
      std::fill(clade[j].begin(), clade[j].end(), 0);
      std::fill(rest[j].begin(), rest[j].end(), 0);
    }
    int sizesub = 0, sizerem = 0;
    tree.diversitySubTree(k, clade, data, &sizesub);
    tree.diversityRemainingTree(k, rest, data, &sizerem);
    const int minsize = sizesub < sizerem ? sizesub : sizerem;
    for (int j = 0; j < nsite; j++) {
      int inter = 0;
      for (int s = 0; s < nState; s++) inter += clade[j][s] && rest[j][s];
      // With no shared state and a smaller side of 4 this is 1/4; two shared states raise it to
      // about 1.85. The minimum is over single sites, not over branch averages.
      double value = std::exp(static_cast<double>(inter)) / minsize;
      if (value < smallest) smallest = value;
    }
  }
  return smallest;
}

}  // namespace ostrel
