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

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Iqtree.h"
#include "StateBuilder.h"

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

std::string UnrootedNewick(double scale) {
  std::ostringstream os;
  os.precision(12);
  os << "(" << "T0:" << kLength[0] * scale << ",T1:" << kLength[1] * scale << ",((T2:" << kLength[2] * scale
     << ",T3:" << kLength[3] * scale << "):" << kLength[7] * scale << ",(T4:" << kLength[4] * scale
     << ",T5:" << kLength[5] * scale << "):" << kLength[8] * scale << "):" << (kLength[6] + kLength[9]) * scale
     << ");";
  return os.str();
}

// IQ-TREE's log-likelihood of the fixture with its lengths times scale.
double IqtreeLogLikelihood(const std::string& program, const std::vector<std::string>& rows,
                           bool protein, const std::string& model, double scale) {
  return iqtree::LogLikelihood(program, rows, protein, model, UnrootedNewick(scale));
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

using iqtree::Join;

TEST(Iqtree, StationaryModelsAgreeOnAFixedTree) {
  const std::string program = iqtree::FindProgram();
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
