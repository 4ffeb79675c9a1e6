/*
 * Scores the original alignment and its replicates with the same statistics and reports where the
 * original falls among them. posteriorPredictiveTest puts the original in the run's backup, checks
 * that the groups and tree fit it, scores it, then loads and scores the replicate files one at a
 * time. The values of each statistic and each taxon are then sorted by quicksort and reduced by
 * Summarise to one line of the score table. Steps depend on their order because successive
 * scorings share run.BUFdiffSPcompo, and file names depend on run.simname, which is settled before
 * the first replicate is looked up.
 */
#include "PosteriorTest.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "Fatal.h"
#include "MCParameters.h"
#include "OstrelRun.h"
#include "PPStatistics.h"
#include "ReplicateSimulation.h"
#include "DurableFile.h"
#include "SafeFiles.h"
#include "TaxonGroups.h"

namespace ostrel {

namespace {

// Reads an alignment into new default run parameters.
std::unique_ptr<MCParameters> readAlignment(const std::string& name) {
  // Tested before opening, since opening a named pipe for reading would block until a writer
  // appears.
  if (files::ExistsButNotRegular(name)) Fatal("ERROR: " + name + " is not a regular file\n");
  std::ifstream probe(name);
  if (!probe) Fatal("non existing file : " + name + "\n");
  auto p = std::make_unique<MCParameters>();
  p->ReadDataFromFile(name);
  return p;
}

// Must give the names that simulateData writes, which it does when simname is the chain name.
std::string replicateName(const Run& run, int s) { return run.simname + "SIM_" + std::to_string(s) + ".nex"; }

// What this run reads: no output may take the place of one of them.
std::vector<std::string> InputFiles(const Run& run) {
  // Uses the current simname, trueDataName and nbsimu, so these must be final before the first
  // output is written.
  std::vector<std::string> inputs = {run.opt.chainname + ".param", run.opt.chainname + ".chain", run.trueDataName};
  for (int s = 0; s < run.nbsimu; s++) inputs.push_back(replicateName(run, s));
  return inputs;
}

// Replaces `name` with the text through a durable file.
void writeOutput(const Run& run, const std::string& name, const std::string& text) {
  const std::string problem = files::ReplaceWhole(name, text, InputFiles(run));
  if (!problem.empty()) Fatal("ERROR: cannot write " + name + ": " + problem + "\n");
}

// The groups and the labelled tree must name rows of the alignment scored.
void requireStatisticInputsFit(const Run& run) {
  const options& opt = run.opt;
  // The rows were parsed before any alignment was loaded, so their upper bound can be checked only
  // now. The statistics use them as indexes without a further test.
  if (opt.doHomoplasie == Yes) RequireGroupsWithin(opt.homoplasieG1, opt.homoplasieG2, run.ntaxa);
  if (opt.doHetachTest == Yes && run.ostree->TaxonCount() > run.ntaxa)
    Fatal("ERROR: the labelled tree has " + std::to_string(run.ostree->TaxonCount()) +
          " taxa, more than the alignment's " + std::to_string(run.ntaxa) + "\n");
}

// The order of the fields follows the header line that posteriorPredictiveTest puts at the top of
// the table.
std::string scoreLine(double observed, const Summary& s, double p) {
  std::ostringstream line;
  line << observed << "\t" << s.mean << "\t" << s.sd << "\t" << s.z << "\t" << s.ci << "%\t" << p << "\n";
  return line.str();
}

}  // namespace

void quicksort(const double* from, double* to, int s) {
  std::copy(from, from + s, to);
  // A total order: NaN after every number, so equal inputs always sort the same way.
  std::sort(to, to + s, [](double a, double b) {
    // False for two NaNs as well, because std::sort requires that no element precede itself. A
    // plain < would make NaN equivalent to every number, which breaks the ordering that std::sort
    // relies on.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  });
}

void allocateDistrib(Run& run, int nsim) {
  // Otherwise both tables get one row per active statistic and one column per replicate, and
  // earlier contents are replaced.
  if (nsim == 0) return;
  run.functionDistrib.assign(run.nFunction(), std::vector<double>(nsim));
  run.sortDistrib.assign(run.nFunction(), std::vector<double>(nsim));
}

void freeDistrib(Run& run) {
  run.functionDistrib.clear();
  run.sortDistrib.clear();
}

Summary Summarise(const std::vector<double>& values, const std::vector<double>& sorted, double observed) {
  Summary s;
  const int n = static_cast<int>(values.size());
  // r stays n when no replicate exceeds the observed value. Ties count as below, since the search
  // stops at the first strictly greater value.
  int r = n;
  for (int k = 0; k < n; k++) {
    if (sorted[k] > observed) {
      r = k;
      break;
    }
  }
  s.below = r;
  // o is the number of replicates in the smaller tail. For sorted values {1,2,3,4} and observed 3,
  // r is 3 and o is 1, so ci is 100 * (4 - 2) / 4 = 50 and q is 0.75.
  const int o = (n / 2.0 > r) ? r : n - r;
  s.ci = 100.0 * (n - 2 * o) / n;
  double sum = 0;
  for (double v : values) sum += v;
  s.mean = sum / n;
  double squares = 0;
  for (double v : values) squares += (v - s.mean) * (v - s.mean);
  // Divides by n, not n - 1: the spread of the replicates themselves, not an estimate from a
  // sample.
  s.sd = std::sqrt(squares / n);
  s.z = std::fabs(s.mean - observed) / s.sd;
  s.q = static_cast<double>(r) / n;
  return s;
}

std::vector<int> HistogramCounts(const std::vector<double>& sorted) {
  std::vector<int> counts(10, 0);
  if (sorted.empty()) return counts;
  const double lo = sorted.front(), hi = sorted.back();
  const double step = (hi - lo) / 10;
  std::size_t k = 0;
  for (int c = 0; c < 10; c++) {
    // k carries on from bin to bin, which works because the input is sorted. For the values 0 to
    // 10 the step is 1, bins 0 to 9 take one value each, and the 10 is left for the loop below, so
    // the last bin ends with 2.
    while (k < sorted.size() && sorted[k] >= lo + step * c && sorted[k] < lo + step * (c + 1)) {
      counts[c]++;
      k++;
    }
  }
  // The values the half-open bins miss (the maximum itself, or every value when
  // all are equal) belong to the last bin.
  for (; k < sorted.size(); k++) {
    if (!std::isnan(sorted[k])) counts[9]++;
  }
  return counts;
}

void posteriorPredictiveTest(Run& run) {
  const options& opt = run.opt;
  const int nbsimu = run.nbsimu;
  const int& ntaxa = run.ntaxa;  // known once the original alignment is read below
  // A reference, so the default assigned to run.simname further down also reaches the output names
  // built from simname.
  const std::string& simname = run.simname;
  const std::vector<int>& activeFunctions = run.activeFunctions;
  std::vector<std::vector<double>>& functionDistrib = run.functionDistrib;
  std::vector<std::vector<double>>& sortDistrib = run.sortDistrib;
  if (nbsimu <= 0)
    Fatal("ERROR in posteriorPredictiveTest(), 0 simulated datasets to check, use --test or -t nbsimu option\n");

  // The original alignment, its taxon names and the per-taxon tables.
  std::vector<std::string> spnames;
  if (opt.hasQuvo == Yes) {
    // After a simulation in the same run the chain is already loaded and its Data holds the last
    // replicate, so the scoring below reads run.backupdata instead.
    if (!run.mParam) initMparam(run);
    spnames = run.mParam->SpeciesNames;
  } else {
    std::unique_ptr<MCParameters> original = readAlignment(run.trueDataName);
    recoverOriginalData(run, original->Data, original->Nsite, original->Ntaxa, original->Nstate);
    spnames = original->SpeciesNames;
  }
  // The names and the alignment have been copied out by now, so the chain parameters can be
  // released before the replicates are loaded.
  run.mParam.reset();
  requireStatisticInputsFit(run);
  // Must have ntaxa entries before the first scoring, because GETmaxDiffToEmpD writes into it by
  // row.
  run.BUFdiffSPcompo.assign(ntaxa, 0.0);

  if (opt.hasQuvo == Yes) {
    if (simname == "null") {
      run.simname = opt.chainname;
    } else if (simname != opt.chainname) {
      std::cerr << "WARNING in posteriorPredictiveTest(): base simulated dataset name different from "
                << opt.chainname << "_SIM*.nex\n";
    }
  }

  // Every replicate must be there before the tables of nbsimu values are made:
  // a count far beyond the files would otherwise allocate without limit.
  for (int s = 0; s < nbsimu; s++) {
    const std::string name = replicateName(run, s);
    if (::access(name.c_str(), F_OK) != 0) Fatal("non existing file : " + name + "\n");
  }

  const int nf = run.nFunction();
  std::vector<double> trueValue(nf);
  for (int f = 0; f < nf; f++) trueValue[f] = dispatchFunction(run, activeFunctions[f], run.backupdata);
  // Copied before any replicate is scored, since the next GETmaxDiffToEmpD call overwrites the
  // buffer.
  const std::vector<double> TRUEdiffSPcompo = run.BUFdiffSPcompo;
  allocateDistrib(run, nbsimu);
  std::vector<std::vector<double>> SIMUdiffSPcompo(ntaxa, std::vector<double>(nbsimu));

  for (int s = 0; s < nbsimu; s++) {
    const std::string name = replicateName(run, s);
    std::unique_ptr<MCParameters> simParam = readAlignment(name);
    // The statistics loop over the run's sizes, so a smaller replicate would be read past its end.
    if (simParam->Ntaxa != ntaxa || simParam->Nsite != run.nsite) {
      Fatal("ERROR in posteriorPredictiveTest(): simulated datafile " + std::to_string(s) +
            " has diffrent number of site or of taxa compared to original datafile\n");
    }
    // The statistics index their tables by state: a replicate over another
    // alphabet would be counted outside them.
    if (simParam->Nstate != run.nState) {
      Fatal("ERROR in posteriorPredictiveTest(): simulated datafile " + std::to_string(s) + " has " +
            std::to_string(simParam->Nstate) + " states, the original datafile " + std::to_string(run.nState) + "\n");
    }
    for (int f = 0; f < nf; f++) functionDistrib[f][s] = dispatchFunction(run, activeFunctions[f], simParam->Data);
    // Taken straight after this replicate's scoring, while the buffer still holds its distances.
    for (int i = 0; i < ntaxa; i++) SIMUdiffSPcompo[i][s] = run.BUFdiffSPcompo[i];
  }

  std::ostringstream table;
  table << "\t\t true\t mean \t SD \t Zscore \t CI \t pValue \n";
  for (int f = 0; f < nf; f++) {
    quicksort(functionDistrib[f].data(), sortDistrib[f].data(), nbsimu);
    Summary s = Summarise(functionDistrib[f], sortDistrib[f], trueValue[f]);
    // The statistics print the lower-tail fraction as it is, so an observed value above nearly all
    // replicates shows a p near 1.
    table << functionName[activeFunctions[f]] << "\t" << scoreLine(trueValue[f], s, s.q);
  }
  std::vector<double> sorted(nbsimu);
  for (int i = 0; i < ntaxa; i++) {
    quicksort(SIMUdiffSPcompo[i].data(), sorted.data(), nbsimu);
    Summary s = Summarise(SIMUdiffSPcompo[i], sorted, TRUEdiffSPcompo[i]);
    // Folds the fraction so that both tails count as extreme: q = 0.97 becomes 0.03 and earns the
    // star, as q = 0.03 does. The star therefore marks 5% in either tail.
    const double p = s.q > 0.5 ? 1 - s.q : s.q;
    table << (p < 0.05 ? "*\t" : "\t") << spnames[i] << "\t" << scoreLine(TRUEdiffSPcompo[i], s, p);
  }
  const std::string scoreName = "POST_" + simname + ".Ostrelscore";
  writeOutput(run, scoreName, table.str());

  if (opt.doOutDistrib == Yes) {
    std::ostringstream cumul;
    for (int s = 0; s < nbsimu; s++) {
      // Row s pairs the fraction s / nbsimu with each statistic's value of rank s, counted from 0;
      // with 4 replicates the first column runs 0, 0.25, 0.5, 0.75.
      cumul << static_cast<double>(s) / nbsimu << " ";
      for (int f = 0; f < nf; f++) cumul << sortDistrib[f][s] << " ";
      cumul << "\n";
    }
    writeOutput(run, "POST_" + simname + ".cumulDistribution", cumul.str());
    for (int f = 0; f < nf; f++) {
      std::ostringstream values;
      for (double v : sortDistrib[f]) values << v << "\n";
      writeOutput(run, "POST_" + simname + "." + functionName[activeFunctions[f]] + "_sortDistribution",
                  values.str());
    }
    std::vector<std::vector<int>> counts;
    for (int f = 0; f < nf; f++) counts.push_back(HistogramCounts(sortDistrib[f]));
    std::ostringstream histogram;
    for (int c = 0; c < 10; c++) {
      for (int f = 0; f < nf; f++) {
        // Repeats the bin limits of HistogramCounts so that the printed abscissa is the middle of
        // each bin: from 0 to 10, the first is 0.5. front and back exist because nbsimu is
        // positive here.
        const double lo = sortDistrib[f].front(), step = (sortDistrib[f].back() - lo) / 10;
        histogram << lo + step * (c + 0.5) << " " << static_cast<double>(counts[f][c]) / nbsimu << " ";
      }
      histogram << "\n";
    }
    writeOutput(run, "POST_" + simname + ".distribution", histogram.str());
  }
  std::cout << "Output in file\t\t" << scoreName << "\n";
}

}  // namespace ostrel
