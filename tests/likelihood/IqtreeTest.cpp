// The likelihood of a fixed tree under the stationary special cases (GTR and
// F81 with fixed parameters, with and without discrete gamma and invariable
// sites) against an independent program, IQ-TREE, run in a temporary
// directory. Skipped when IQ-TREE is not installed.
//
// Conventions bridged here: IQ-TREE's F81 is normalised to one expected
// substitution per unit length (ours is not, so its lengths are scaled by
// 1 - sum pi^2); IQ-TREE rescales the rates of variable sites by 1 / (1 - pinv)
// (ours does not, so its lengths are scaled by 1 - pinv); it takes an unrooted
// tree (our root's two branches are merged into one); both use the mean rate of
// each gamma category.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "StateBuilder.h"

extern char** environ;

namespace {

const std::vector<std::string> kDna = {
    "ACCAC-TTTAAACATATTTACCGGCACATTCATGGATGGTGCGCGCAAATAGCCAACAAT",
    "AACAAGGGTAAACATAAAGACCGGTAGGGAGTTTGCTGTTGCCTGATAAAGGCCAAAAAA",
    "AACAACTTTAGAAAATTATTCGGTTGAGCACATTGGCGTCCCGTACAAAGCGCCAATATA",
    "AACAAGTATT-AGAATTATTCTATTAGGCACTTTAGCGCCCCGCACAAAGCGCCCGTAGA",
    "AATAATCGGAGATCAGGATTTGTATGGGCTCCTCAATGATAAACAGCAGGAGAATAAAGA",
    "AACAAGAGGTGGTCACGAATTGTTTAAGTACTATTCTGATGTGCAGAGGTTGCTCACCGA",
};
const std::vector<std::string> kProtein = {
    "SAWRHTSSVRQHVEPEAFVKATSETTNGACARFRAKPWAP",
    "SFWEEMGSNVCGPEICASVGATSEETNLFAAMPHIRPTCE",
    "SYW-HQSNHRQGPHMICYVHATSTTFNGRDKRPMICPEAE",
    "SPWFKQSSHRQEPQTACYVRATSTTTNCCEHRPMMNQEAQ",
    "SYWTHWQSHVRGFHPIAYVHSCNTATNGCHEYPHICLDAE",
    "SSGTPWREHRQGMKPIAYGDSMNEMTNGKHVGQIIHLIHE",
};
// ((0,1)6,((2,3)7,(4,5)8)9)10
const std::vector<int> kParent = {6, 6, 7, 7, 8, 8, 10, 9, 9, 10, -1};
const std::vector<double> kLength = {0.12, 0.3, 0.07, 0.2, 0.15, 0.25, 0.1, 0.05, 0.18, 0.08, 0};

std::string FindProgram() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    for (const char* name : {"iqtree2", "iqtree"}) {
      const std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

std::string UnrootedNewick(double scale) {
  std::ostringstream os;
  os.precision(12);
  os << "(" << "T0:" << kLength[0] * scale << ",T1:" << kLength[1] * scale << ",((T2:" << kLength[2] * scale
     << ",T3:" << kLength[3] * scale << "):" << kLength[7] * scale << ",(T4:" << kLength[4] * scale
     << ",T5:" << kLength[5] * scale << "):" << kLength[8] * scale << "):" << (kLength[6] + kLength[9]) * scale
     << ");";
  return os.str();
}

// Runs IQ-TREE on the alignment and tree in a fresh directory and returns its
// log-likelihood of the fixed tree.
double IqtreeLogLikelihood(const std::string& program, const std::vector<std::string>& rows,
                           bool protein, const std::string& model, double scale) {
  char pattern[] = "/tmp/quorv_iqtree_XXXXXX";
  const char* dir = mkdtemp(pattern);
  EXPECT_NE(dir, nullptr);
  const std::string d = dir;
  {
    std::ofstream aln(d + "/aln.phy");
    aln << rows.size() << " " << rows[0].size() << "\n";
    for (size_t i = 0; i < rows.size(); i++) aln << "T" << i << " " << rows[i] << "\n";
    std::ofstream tree(d + "/tree.nwk");
    tree << UnrootedNewick(scale) << "\n";
  }
  std::vector<std::string> args = {program, "-s", d + "/aln.phy", "-te", d + "/tree.nwk", "-m", model,
                                   "-blfix", "-nt", "1", "-redo", "-quiet", "-pre", d + "/run",
                                   "-st", protein ? "AA" : "DNA"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << model;
  std::ifstream report(d + "/run.iqtree");
  std::string line;
  double value = NAN;
  const std::string key = "Log-likelihood of the tree: ";
  while (std::getline(report, line)) {
    const size_t at = line.find(key);
    if (at != std::string::npos) value = std::stod(line.substr(at + key.size()));
  }
  for (const char* f : {"aln.phy", "tree.nwk", "run.iqtree", "run.log", "run.treefile", "run.ckp.gz",
                        "aln.phy.uniqueseq.phy", "run.uniqueseq.phy"}) {
    unlink((d + "/" + f).c_str());
  }
  rmdir(d.c_str());
  return value;
}

std::vector<std::vector<int>> Codes(const std::vector<std::string>& rows, const char* alphabet) {
  const std::string letters = alphabet;
  std::vector<std::vector<int>> data;
  for (const std::string& row : rows) {
    std::vector<int> codes;
    for (char c : row) {
      const size_t at = letters.find(c);
      codes.push_back(at == std::string::npos ? -1 : static_cast<int>(at));
    }
    data.push_back(codes);
  }
  return data;
}

enum class Form { Matrix, F81, CatZip };

struct Case {
  bool protein;
  Form form;
  int ncat;
  double pconst;
};

// Our log-likelihood (minus the energy) of the fixture under one form.
double Ours(const Case& c, const std::vector<double>& pi, const std::vector<double>& rr) {
  const int n = c.protein ? 20 : 4;
  auto p = build::Parameters(n, Codes(c.protein ? kProtein : kDna, build::AlphabetOf(n)),
                             [&](MCParameters& s) {
                               s.GammaNcat = c.ncat;
                               s.Normalise = Yes;
                               s.RefFastCompute = c.form == Form::F81 ? Yes : No;
                               s.ModeFastCompute = Yes;
                               s.SUBModelSwitch = c.form == Form::CatZip ? 1 : 0;
                               s.BPIModelSwitch = 0;
                             });
  Quorvane q(p.get());
  build::SetTree(q, kParent, kLength);
  for (int k = 0; k < n; k++) q.RefStationary[k] = pi[k];
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = rr[i];
  if (q.mSubMatrix) q.mSubMatrix->ComputeArray();
  q.Nmode = 1;
  for (int k = 0; k < n; k++) q.Stationary[0][k] = pi[k];
  for (int site = 0; site < q.Nsite; site++) q.Mode[site] = 0;
  build::SetRootBP(q, pi);
  if (c.form == Form::CatZip) {
    q.UpdateZipForAllSites();
    q.ComputeRateFactorForAllModes();
  }
  q.pconst = c.pconst;
  q.gamma = 0.7;
  q.DiscCateRate();
  q.mLogSampling = -1;
  return -q.logSampling();
}

std::string Join(const std::vector<double>& v) {
  std::ostringstream os;
  os.precision(17);
  for (size_t i = 0; i < v.size(); i++) os << (i ? "," : "") << v[i];
  return os.str();
}

TEST(Iqtree, StationaryModelsAgreeOnAFixedTree) {
  const std::string program = FindProgram();
  if (program.empty()) GTEST_SKIP() << "IQ-TREE is not installed";

  const std::vector<double> dnaPi = {0.3, 0.2, 0.22, 0.28};
  const std::vector<double> dnaRR = {1.3, 2.5, 0.6, 1.1, 3.2, 0.9};  // AC AG AT CG CT GT
  // IQ-TREE orders the amino acids ARNDCQEGHILKMFPSTWYV; ours ACDEFGHIKLMNPQRSTVWY.
  const std::string iqOrder = "ARNDCQEGHILKMFPSTWYV";
  const std::string ourOrder = build::AlphabetOf(20);
  std::vector<double> protPi(20);
  double sum = 0;
  for (int k = 0; k < 20; k++) sum += (protPi[k] = 1 + (k * 7) % 5);
  for (double& x : protPi) x /= sum;
  std::vector<double> protPiIq(20);
  for (int k = 0; k < 20; k++) protPiIq[k] = protPi[ourOrder.find(iqOrder[k])];

  auto sumSquares = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return s;
  };
  // GTR rates in IQ-TREE's form: the five first pairs relative to G-T.
  std::vector<double> gtr(dnaRR.begin(), dnaRR.end() - 1);
  for (double& x : gtr) x /= dnaRR[5];

  const std::vector<Case> cases = {
      {false, Form::Matrix, 0, 0},   {false, Form::Matrix, 4, 0}, {false, Form::Matrix, 4, 0.2},
      {false, Form::F81, 0, 0},      {false, Form::F81, 4, 0.15}, {false, Form::CatZip, 4, 0},
      {true, Form::F81, 0, 0},       {true, Form::F81, 4, 0},     {true, Form::CatZip, 4, 0.1},
  };
  for (const Case& c : cases) {
    const std::vector<double>& pi = c.protein ? protPi : dnaPi;
    std::string model;
    double scale = 1;
    if (c.form == Form::Matrix) {
      model = "GTR{" + Join(gtr) + "}+F{" + Join(dnaPi) + "}";
    } else {
      model = std::string(c.protein ? "Poisson" : "F81") + "+F{" + Join(c.protein ? protPiIq : dnaPi) + "}";
      // Our fast reference form is not normalised; the compressed CAT form is.
      if (c.form == Form::F81) scale = 1 - sumSquares(pi);
    }
    if (c.pconst > 0) {
      model += "+I{" + Join({c.pconst}) + "}";
      scale *= 1 - c.pconst;
    }
    if (c.ncat > 0) model += "+G" + std::to_string(c.ncat) + "{0.7}";
    const double theirs = IqtreeLogLikelihood(program, c.protein ? kProtein : kDna, c.protein, model, scale);
    const double ours = Ours(c, pi, c.protein ? std::vector<double>(190, 1.0) : dnaRR);
    // IQ-TREE prints four decimals; the fixtures' log-likelihoods exceed 300.
    EXPECT_NEAR(ours, theirs, std::max(1e-6 * std::fabs(theirs), 6e-5)) << model;
  }
}

}  // namespace
