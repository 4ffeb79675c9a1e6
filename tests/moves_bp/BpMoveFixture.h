#ifndef MOVES_BP_FIXTURE_H
#define MOVES_BP_FIXTURE_H

// Chains for the breakpoint and mode move tests: run parameters read from an
// init file in the launcher's form (the matrix breakpoint model "bp" or the
// compressed CAT+BP model "catbp"), on an alignment written by the test, with
// the two states made equal by Reset; and snapshots of everything a move must
// leave as it was.

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "mystream.h"

namespace bpfixture {

class Dir {
 public:
  Dir() {
    char pattern[] = "/tmp/quorv-movesbp-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path = pattern;
  }
  ~Dir() {
    for (const std::string& name : files) unlink((path + "/" + name).c_str());
    rmdir(path.c_str());
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  std::string Write(const std::string& name, const std::string& text) {
    files.push_back(name);
    std::ofstream os(path + "/" + name, std::ios::binary);
    os << text;
    return path + "/" + name;
  }
  void Note(const std::string& name) { files.push_back(name); }
  std::string path;

 private:
  std::vector<std::string> files;
};

// A DNA alignment as Nexus text; rows[i] is taxon Ti's sequence.
inline std::string Nexus(const std::vector<std::string>& rows) {
  std::ostringstream os;
  os << "#NEXUS\nBegin data;\ndimensions ntax=" << rows.size() << " nchar=" << rows[0].size()
     << ";\nformat datatype=dna gap=-;\nMatrix\n";
  for (std::size_t i = 0; i < rows.size(); i++) os << "T" << i << " " << rows[i] << "\n";
  os << ";\nEnd;\n";
  return os.str();
}

// Six taxa: T0-T2 rich in A and T, T3-T5 rich in G and C, so that a change of
// composition inside the tree is seen in the data. Drawn from a fixed seed.
inline std::vector<std::string> TwoCompositionRows(int nsite, int seed = 11) {
  class Random r(seed);
  std::vector<std::string> rows(6, std::string(nsite, 'A'));
  for (int s = 0; s < nsite; s++) {
    const double u0 = Random::Uniform();
    for (int i = 0; i < 6; i++) {
      const bool atRich = i < 3;
      const double u = Random::Uniform() < 0.7 ? u0 : Random::Uniform();
      const double pA = atRich ? 0.4 : 0.1;
      const double pC = atRich ? 0.1 : 0.4;
      const double pG = atRich ? 0.1 : 0.4;
      rows[i][s] = u < pA ? 'A' : u < pA + pC ? 'C' : u < pA + pC + pG ? 'G' : 'T';
    }
  }
  return rows;
}

struct ChainSpec {
  std::string model = "bp";           // "bp" (matrix breakpoints) or "catbp"
  bool mapped = false;                // "MappSamp"
  int nbBP = 3;                       // initial breakpoints
  int nmode = 2;                      // catbp only
  std::string hyperprior = "Exponential";  // HPnbBPprior
  double meanNbBP = 1;
  std::string tree = "((T0:0.2,T1:0.3):0.1,(T2:0.4,(T3:0.1,T4:0.2):0.3):0.2);";
  std::vector<std::string> rows = {"ACGTACGTAACA", "ACGTTCGAAACC", "AGGTACCTAAGT",
                                   "TCGAACGTAACT", "ACTTAGGTAACA"};
  std::string schedule = "MoveType BPcreateDelete 1 1 1\n";  // the init file's move entries
  std::string settings;   // further setting lines
  std::string stateLines; // further init-state lines
  int seed = 5;
};

inline std::string InitText(const ChainSpec& c, const std::string& dataFile) {
  std::ostringstream os;
  os << "DataFile " << dataFile << "\n";
  if (c.model == "bp") {
    os << "Normalise Yes\nRefFastCompute No\nModeFastCompute No\n";
  } else {
    os << "Normalise No\nModeFastCompute Yes\nModeStatPrior MultiGamma\nAlphaPrior Flat\n";
  }
  os << "DiscreteGamma 0\nRatePrior GammaInv\nLengthPrior Exponential\nnumberBPprior Poisson\n"
     << "HPnbBPprior " << c.hyperprior << "\nBPmarkovOrder 0\n"
     << (c.model == "bp" ? "SUBModelSwitch 0\n" : "SUBModelSwitch 1\n") << "BPIModelSwitch 1\nBPmodel Yes\n"
     << c.settings << c.schedule << "End\nSaveEvery 1\nStopAfter 10\nInitState\n";
  if (c.mapped) os << "MappSamp\n";
  if (c.model == "bp") {
    os << "RefRR Random\nRefStationaries Empirical\nBPstationaries Random\nModeStationaries Uniform\n"
       << "BPbeforeRoot Random\n";
  } else {
    os << "Nmode " << c.nmode << "\nRefStationaries Empirical\nModeStationaries Random\n"
       << "BPstationaries Random\nBPhyperParamVector FlatBPhyperP\nBPbeforeRoot Uniform\n"
       << "ModeStatAlpha 10\n";
  }
  os << "BPnumber " << c.nbBP << "\nHPmeanNbBP " << c.meanNbBP << "\nMeanLength 0.1\nGamma 1\n"
     << c.stateLines;
  if (!c.tree.empty()) os << "Tree " << c.tree << "\n";
  os << "//\n";
  return os.str();
}

struct Chain {
  Dir dir;
  std::unique_ptr<MCParameters> param;
  Quorvane& next() { return *param->nextState; }
  Quorvane& current() { return *param->currentState; }
  MCParameters& p() { return *param; }
};

// A chain on the ChainSpec's alignment, reset (both states equal, energies fresh);
// with beta given, the tempering power is set before the states are refreshed.
inline std::unique_ptr<Chain> MakeChain(const ChainSpec& c, double beta = 1) {
  auto chain = std::make_unique<Chain>();
  const std::string data = chain->dir.Write("data.nex", Nexus(c.rows));
  chain->dir.Write("init", InitText(c, data));
  class Random seeder(c.seed);
  chain->param = std::make_unique<MCParameters>("noChainName");
  chain->param->SetPath(chain->dir.path + "/");
  chain->param->InitFromFile("init");
  chain->param->Beta = beta;
  chain->param->Reset();
  chain->param->Beta = beta;
  chain->param->Update();
  return chain;
}

// Draws a mapping on the working state and gives the backup the same, as the
// schedule walk does before a mapped move.
inline void DrawMapping(Chain& c) {
  MCParameters::ScheduleOperations ops = c.p().StateScheduleOperations();
  if (ops.holdsMapping()) ops.deleteMappings();
  ops.drawMapping();
}

inline void DropMapping(Chain& c) {
  MCParameters::ScheduleOperations ops = c.p().StateScheduleOperations();
  ops.deleteMappings();
  ops.refreshEnergies();
}

// The breakpoint structure, the modes and the profile caches, written out in
// full (exact decimal form of every double), for exact comparison.
inline std::string Structure(Quorvane& q) {
  std::ostringstream os;
  os.precision(17);
  os << "nbBP " << q.nbBP << " Nmode " << q.Nmode << "\n";
  for (int k = 0; k < BPslotNumber; k++) {
    const BP* bp = q.allBP[k];
    if (bp == nullptr) {
      if (k <= q.nbBP) os << "slot " << k << " empty\n";
      continue;
    }
    os << "slot " << k << " branch " << bp->indexBranch << " all " << bp->indexBPall << " rank " << bp->rank
       << " at " << bp->abscisse << " gc " << bp->BPratioGC << " :";
    for (double x : bp->stationary) os << " " << x;
    os << "\n";
  }
  for (int j = 0; j < q.Nnode; j++) {
    const Branch& b = q.branchTree[j];
    os << "branch " << j << " n " << b.nbBP << " :";
    for (int r = 0; r <= b.nbBP + 1; r++) os << " " << (b.branchBPs[r] ? b.branchBPs[r]->indexBPall : -1);
    for (int r = b.nbBP + 2; r < BranchBPslotNumber; r++)
      if (b.branchBPs[r] != nullptr) os << " stray " << r;
    os << "\n";
  }
  for (int s = 0; s < q.Nsite; s++) os << q.Mode[s] << " ";
  os << "\n";
  for (int m = 0; m < q.Nmode; m++) {
    os << "mode " << m << " n " << q.SiteNumber[m] << " :";
    for (int i = 0; i < q.Nstate; i++) os << " " << q.Stationary[m][i];
    os << "\n";
  }
  if (!q.CATBPstationary.empty()) {
    for (int k = 0; k <= q.nbBP; k++)
      for (int m = 0; m < q.Nmode; m++)
        for (double x : q.CATBPstationary[k][m]) os << x << " ";
    os << "\n";
  }
  if (!q.ZipCATBPstationary.empty()) {
    for (int k = 0; k <= q.nbBP; k++)
      for (int s = 0; s < q.Nsite; s++)
        for (int z = 0; z < q.mParam->ZipSize[s]; z++) os << q.ZipCATBPstationary[k][s][z] << " ";
    os << "\n";
  }
  return os.str();
}

// The mapping-density buffers of areas 0..nbBP and of every site.
inline std::vector<double> MappingBuffers(const Quorvane& q) {
  std::vector<double> v;
  for (int s = 0; s < q.Nsite; s++) v.push_back(q.FULLmappSiteProba[s]);
  for (int s = 0; s < q.Nsite; s++) v.push_back(q.FULLmappBPbeforeRootProba[s]);
  for (int k = 0; k <= q.nbBP; k++) {
    v.push_back(q.FULLmappBPProba[k]);
    for (int s = 0; s < q.Nsite; s++) v.push_back(q.FULLmappSiteAndBPProba[k][s]);
  }
  return v;
}

inline std::vector<int> SubCounts(const Quorvane& q) {
  std::vector<int> v;
  if (q.FULLmappSubCount == nullptr) return v;
  for (int k = 0; k <= q.nbBP; k++)
    for (int s = 0; s < q.Nsite; s++)
      for (int z = 0; z < q.mParam->ZipSize[s]; z++) v.push_back(q.FULLmappSubCount[k][s][z]);
  return v;
}

// Seeds the generator so that its next uniform number is at least `low`.
inline void SeedForUniformAbove(double low) {
  for (int seed = 1;; seed += 2) {
    class Random r(seed);
    if (Random::Uniform() >= low) {
      class Random again(seed);
      return;
    }
  }
}

}  // namespace bpfixture

#endif
