/*
 * Compares two chains in one or both of two ways. With simu, the last saved state of the first
 * chain is the truth, and each of its quantities is tested against central intervals of the second
 * chain's samples; with mode, the share of samples each site spends in each mode is tabulated for
 * both chains. RunSimulationCheck opens the chains, and Extract reads each one once from start to
 * end. Successive samples overwrite the same state object, so Measure and Affiliation::Count must
 * take what they need before the next read.
 */
#include "SimulationCheck.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

#include "BPmodel.h"
#include "DurableFile.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "ParameterRecord.h"
#include "Quorvane.h"
#include "SampleMeasures.h"
#include "SampleSort.h"
#include "mystream.h"

namespace simulationcheck {

// Sorts a copy, drops repeated values and fills the freed places with the largest one, so the
// result keeps the length of the series: {2, 1, 1, 3} gives {1, 2, 3, 3}. SeriesBounds can then
// work out its positions from the number of samples.
std::vector<double> DistinctAscending(const std::vector<double>& series) {
  std::vector<double> sorted(series.size());
  SortSamples(series.data(), sorted.data(), static_cast<std::int64_t>(series.size()));
  // Two values count as the same when SampleBefore puts neither ahead of the other.
  const auto same = [](double a, double b) { return !SampleBefore(a, b) && !SampleBefore(b, a); };
  sorted.erase(std::unique(sorted.begin(), sorted.end(), same), sorted.end());
  if (!sorted.empty()) sorted.resize(series.size(), sorted.back());
  return sorted;
}

namespace {
// Clamps a position to a valid index; the negated test also sends NaN to 0. The size must be at
// least 1, since size - 1 would wrap around at 0.
std::size_t Inside(double position, std::size_t size) {
  if (!(position > 0)) return 0;
  if (position > static_cast<double>(size - 1)) return size - 1;
  return static_cast<std::size_t>(position);
}
}  // namespace

// Cuts an equal tail from each end of the sorted series. With 50 values and level 90, x is about
// 2.5, so the bounds are the values at indices 1 and 46. An empty series leaves lower and upper as
// the caller set them.
void SeriesBounds(const std::vector<double>& sorted, int level, double& lower, double& upper) {
  const std::size_t size = sorted.size();
  if (size == 0) return;
  const double g = static_cast<double>(size);
  const double x = g * ((1 - level * 0.01) * 0.5);
  lower = sorted[Inside(std::trunc(x) - 1, size)];
  upper = sorted[Inside(std::trunc(g - x) - 1, size)];
}

// Entry k becomes the fraction of samples whose count is at most k: {0, 2, 2, 3} gives 0.25, 0.25,
// 0.75, 1, and 1 from there on. Counts outside 0 to MAXBP go into the nearest end entry, which
// keeps the index in range.
std::vector<double> CumulativeCounts(const std::vector<int>& counts) {
  std::vector<double> cumulative(MAXBP + 1, 0.0);
  const double g = static_cast<double>(counts.size());
  for (int c : counts) cumulative[std::min(std::max(c, 0), MAXBP)] += 1 / g;
  for (int k = 1; k <= MAXBP; k++) cumulative[k] += cumulative[k - 1];
  return cumulative;
}

// Each bound is the smallest count whose cumulative fraction reaches its tail. For the fractions
// 0.25, 0.25, 0.75, 1 and level 50, the targets are 0.25 and 0.75, which gives the bounds 0 and 2.
void CountBounds(const std::vector<double>& cumulative, int level, int& lower, int& upper) {
  const double tail = (1 - level / 100.0) / 2;
  const auto firstReaching = [&](double p) {
    for (int k = 0; k <= MAXBP; k++)
      if (cumulative[k] >= p) return k;
    return MAXBP;  // sums that fall short of p by rounding
  };
  lower = firstReaching(tail);
  upper = firstReaching(1 - tail);
}

}  // namespace simulationcheck

using namespace simulationcheck;

namespace {

// The quantities checked, for the truth and for each sample.
struct Quantities {
  double length = 0;
  double rate = 0;
  std::vector<double> rr;  // matrix chains only
  double rootEntropy = 0;
  std::vector<int> nbBPperBranch;
  int nbBP = 0;
  std::vector<double> branchEntropy;
};

// Copies the checked quantities out of the state.
Quantities Measure(Quorvane& q) {
  Quantities v;
  v.length = q.GetLength();
  v.rate = q.GetMeanRate();
  // Takes each unordered pair once, row by row, so with 4 states RR0 to RR5 in the check file are
  // the pairs 01, 02, 03, 12, 13, 23.
  if (q.IsInitMatrixBP == Yes)
    for (int i = 0; i < q.Nstate; i++)
      for (int j = i + 1; j < q.Nstate; j++) v.rr.push_back(q.GetRefRR(i, j));
  v.rootEntropy = samplemeasures::NormalisedEntropy(q.BPbeforeRoot.data(), q.Nstate);
  for (int j = 0; j < q.Nnode; j++) v.nbBPperBranch.push_back(q.branchTree[j].nbBP);
  v.nbBP = q.nbBP;
  for (const std::vector<double>& p : samplemeasures::BranchProfiles(q))
    v.branchEntropy.push_back(samplemeasures::NormalisedEntropy(p.data(), q.Nstate));
  return v;
}

// How often each site belongs to each mode over the retained samples.
struct Affiliation {
  // Stays -1 until the first counted state fixes the number of modes and the size of the table.
  int nmode = -1;
  // Set when a state has another number of modes; Count then leaves the table alone for the rest
  // of the chain.
  bool stopped = false;
  std::vector<std::vector<double>> share;  // [site][mode]

  void Count(const Quorvane& q) {
    std::cout << "doMode\n";
    if (stopped) return;
    if (nmode == -1) {
      nmode = q.Nmode;
      share.assign(q.Nsite, std::vector<double>(nmode, 0.0));
    } else if (q.Nmode != nmode) {
      std::cerr << "ERREUR: affiliation des modes aux sites seulement pour nombre de mode fixe!\n";
      stopped = true;
      return;
    }
    // The mode number is used directly as a column index, so it must lie in 0 to nmode - 1.
    for (int s = 0; s < q.Nsite; s++) share[s][q.Mode[s]] += 1;
  }
  // Turns counts into shares: a mode held in 3 of 4 retained samples gets 0.75.
  void Normalise(int retained) {
    for (std::vector<double>& row : share)
      for (double& v : row) v /= retained;
  }
};

// One chain opened as the readers of the suite open it.
struct OpenChain {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
  std::unique_ptr<icstream> samples;

  // The state is built on a plain pointer to param, so param has to exist first and outlive it.
  explicit OpenChain(const std::string& name) {
    param = ReadParameterRecord(name);
    param->Update();
    state = std::make_unique<Quorvane>(param.get());
    state->RecordFileName = "the sample file " + name + ".chain";
    samples = std::make_unique<icstream>(name, "chain");
  }
  // Drops the state ahead of the stream; by declaration order param is destroyed last.
  ~OpenChain() { state.reset(); }
};

// What one pass over a chain gathers.
struct Extracted {
  Quantities truth;
  std::vector<Quantities> samples;
  Affiliation affiliation;
};

Extracted Extract(OpenChain& chain, int t, int burnin, bool simu, bool mode) {
  const int saved = chain.param->HowManySaved;
  const bool truthChain = t == 1 && simu;
  // The truth chain retains one state whatever the burn-in, while another chain keeps what follows
  // it: 1000 saved and a burn-in of 200 leave 800.
  const long long retained = truthChain ? (saved > 0 ? 1 : 0) : static_cast<long long>(saved) - burnin;
  if (retained < 1) Fatal("ERREUR: burnin excess chain " + std::to_string(t) + " size\n");
  Extracted e;
  for (int i = 0; i < saved; i++) {
    *chain.samples >> *chain.state;
    // Each state overwrites the one before, so the last saved state remains as the truth.
    if (truthChain) {
      e.truth = Measure(*chain.state);
      continue;
    }
    // Discarded samples are still read above, because the stream can only reach later ones by
    // passing through them.
    if (i < burnin) continue;
    if (t == 2 && simu) e.samples.push_back(Measure(*chain.state));
    if (mode) e.affiliation.Count(*chain.state);
  }
  // The truth's affiliation is that of its one retained state, the last.
  if (truthChain && mode) e.affiliation.Count(*chain.state);
  if (mode) e.affiliation.Normalise(static_cast<int>(retained));
  return e;
}

// One line of the check file.
template <class Value>
void CheckLine(std::ostream& os, int level, const std::string& label, Value lower, Value truth, Value upper) {
  // A truth equal to a bound is inside. A NaN fails the comparisons and gives "no".
  const bool inside = lower <= truth && truth <= upper;
  os << "CI" << level << label << (inside ? " yes " : " no  ") << lower << " " << truth << " " << upper << "\n";
}

void CheckContinuous(std::ostream& os, int level, const std::string& label, const std::vector<double>& series,
                     double truth) {
  double lower = 0, upper = 0;
  SeriesBounds(DistinctAscending(series), level, lower, upper);
  CheckLine(os, level, label, lower, truth, upper);
}

// Unlike the continuous check, this one keeps the weight of repeated values, which matters for
// small whole numbers.
void CheckCount(std::ostream& os, int level, const std::string& label, const std::vector<int>& series, int truth) {
  int lower = 0, upper = 0;
  CountBounds(CumulativeCounts(series), level, lower, upper);
  CheckLine(os, level, label, lower, truth, upper);
}

template <class Field>
std::vector<double> SeriesOf(const std::vector<Quantities>& samples, Field field) {
  std::vector<double> series;
  for (const Quantities& q : samples) series.push_back(field(q));
  return series;
}

void WriteCheckFile(const std::string& file1, const std::string& file2, const Quantities& truth,
                    const std::vector<Quantities>& samples) {
  // There is at least one sample here, because Extract ends the run when the burn-in leaves none.
  const Quantities& shape = samples.front();
  // The exchange rates are checked only if both chains recorded the same number of them.
  const bool withRR = !truth.rr.empty() && truth.rr.size() == shape.rr.size();
  std::ostringstream os;
  // Levels are central percentages: 10 leaves a tail of 45 percent on each side, 90 one of 5
  // percent.
  for (int level : {10, 30, 50, 70, 90}) {
    CheckContinuous(os, level, " length", SeriesOf(samples, [](const Quantities& q) { return q.length; }), truth.length);
    CheckContinuous(os, level, " rate", SeriesOf(samples, [](const Quantities& q) { return q.rate; }), truth.rate);
    if (withRR)
      for (std::size_t p = 0; p < truth.rr.size(); p++)
        CheckContinuous(os, level, " RR" + std::to_string(p),
                        SeriesOf(samples, [p](const Quantities& q) { return q.rr[p]; }), truth.rr[p]);
    CheckContinuous(os, level, " bproot", SeriesOf(samples, [](const Quantities& q) { return q.rootEntropy; }),
                    truth.rootEntropy);
    for (std::size_t j = 0; j < truth.nbBPperBranch.size(); j++) {
      std::vector<int> counts;
      for (const Quantities& q : samples) counts.push_back(q.nbBPperBranch[j]);
      CheckCount(os, level, " nbBP" + std::to_string(j) + "-", counts, truth.nbBPperBranch[j]);
    }
    std::vector<int> totals;
    for (const Quantities& q : samples) totals.push_back(q.nbBP);
    CheckCount(os, level, " totalNbBP", totals, truth.nbBP);
    for (std::size_t j = 0; j < truth.branchEntropy.size(); j++)
      CheckContinuous(os, level, " branch" + std::to_string(j) + "-",
                      SeriesOf(samples, [j](const Quantities& q) { return q.branchEntropy[j]; }),
                      truth.branchEntropy[j]);
  }
  const std::string file = file2 + ".isInCI";
  files::WriteOutputFile(file, os.str(), files::ChainInputs({file1, file2}));
}

// Writes one row per site with the two chains side by side for each mode, so two modes give the
// columns a0, b0, a1, b1. Unequal mode numbers leave no common columns, so no file is written and
// 1 is returned.
int WriteAffiliationTable(const std::string& file1, const std::string& file2, const Affiliation& a,
                          const Affiliation& b) {
  if (a.nmode != b.nmode) {
    std::cerr << "ERROR: the two chain to compare have no equal number of modes: " << a.nmode << " " << b.nmode
              << "\n";
    return 1;
  }
  std::ostringstream os;
  for (std::size_t s = 0; s < a.share.size() && s < b.share.size(); s++) {
    for (int m = 0; m < a.nmode; m++) os << a.share[s][m] << "\t" << b.share[s][m] << "\t";
    os << "\n";
  }
  const std::string file = "COMP_" + file1 + "_" + file2 + ".modeAffiliation";
  files::WriteOutputFile(file, os.str(), files::ChainInputs({file1, file2}));
  return 0;
}

}  // namespace

int RunSimulationCheck(const std::string& file1, const std::string& file2, int burnin, bool simu, bool mode) {
  if (burnin < 0) Fatal("ERROR: negative burn-in " + std::to_string(burnin) + "\n");
  OpenChain first(file1);
  OpenChain second(file2);
  // The comparisons use the same node and state indices in both chains, so a difference in shape
  // has to end the run before anything is read.
  if (first.param->Nnode != second.param->Nnode || first.param->Nstate != second.param->Nstate)
    Fatal("ERROR: the chains " + file1 + " and " + file2 + " are not on alignments of the same shape (" +
          std::to_string(first.param->Ntaxa) + " and " + std::to_string(second.param->Ntaxa) + " taxa, " +
          std::to_string(first.param->Nstate) + " and " + std::to_string(second.param->Nstate) + " states)\n");
  const Extracted one = Extract(first, 1, burnin, simu, mode);
  const Extracted two = Extract(second, 2, burnin, simu, mode);
  // The check file comes first, so it is written even when the affiliation table is then refused.
  if (simu) WriteCheckFile(file1, file2, one.truth, two.samples);
  if (mode) return WriteAffiliationTable(file1, file2, one.affiliation, two.affiliation);
  return 0;
}
