// The breakpoint and mode moves sampled with and without substitution
// histories give one posterior on a small alignment whose two halves differ in
// composition: the check that the mapped forms (the incremental area and site
// densities) and the likelihood forms target the same model.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BpMoveFixture.h"
#include "MoveFixture.h"
#include "OnePosterior.h"

namespace {

using movefixture::Line;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPasses = 1000;
#else
constexpr int kPasses = 12000;
#endif

using movefixture::Watched;

void ExpectOnePosterior(const std::string& settings, const std::string& schedule,
                        const std::function<std::string(bool)>& state, const std::vector<Watched>& watched,
                        int sites = 16) {
  movefixture::ExpectOnePosterior(settings + schedule, state, bpfixture::TwoCompositionRows(sites), kPasses / 6,
                                  kPasses, watched);
}

const char kTree[] = "Tree ((T0:0.2,(T1:0.1,T2:0.3):0.1):0.3,(T3:0.2,(T4:0.1,T5:0.2):0.2):0.3);\n";

// branches long enough for several events per site, whose number the rate factor sets
const char kLongTree[] = "Tree ((T0:0.6,(T1:0.3,T2:0.9):0.3):0.9,(T3:0.6,(T4:0.3,T5:0.6):0.6):0.9);\n";

double BreakpointsOnLeaves(Quorvane& q) {
  double n = 0;
  for (int j = 0; j < q.Ntaxa; j++) n += q.branchTree[j].nbBP;
  return n;
}

double MeanPosition(Quorvane& q) {
  double sum = 0;
  for (int k = 1; k <= q.nbBP; k++) sum += q.allBP[k]->abscisse;
  return q.nbBP > 0 ? sum / q.nbBP : 0.5;
}

// Statistics that do not depend on how the modes are numbered: the mean over
// sites of an entry of the site's profile, and the fraction of site pairs in
// one mode.
double SiteProfileMean(Quorvane& q, int state) {
  double sum = 0;
  for (int s = 0; s < q.Nsite; s++) sum += q.Stationary[q.Mode[s]][state];
  return sum / q.Nsite;
}

double SharedPairs(Quorvane& q) {
  double pairs = 0;
  for (int m = 0; m < q.Nmode; m++) pairs += static_cast<double>(q.SiteNumber[m]) * q.SiteNumber[m];
  return pairs / (static_cast<double>(q.Nsite) * q.Nsite);
}


TEST(MappedPosterior, NormalisedModeProfilesGiveOnePosterior) {
  // Normalised modes: a profile sets its mode's rate factor, which scales the
  // time of every history of the mode's sites (events ~ Poisson(rate x factor x
  // length)), so the profile moves must score that factor as well
  const std::string settings = "Normalise Yes\nModeFastCompute Yes\nDiscreteGamma 0\nRatePrior GammaInv\n"
                               "LengthPrior Exponential\nModeStatPrior MultiGamma\nnumberBPprior Poisson\n"
                               "BPmodel Yes\nSUBModelSwitch 1\nBPIModelSwitch 1\n";
  const std::string schedule = Line("ModeStationary", 2, 5, 4) + Line("ModeStationary", 2, 20, 2) +
                               Line("MeanLength", 1, 0.5, 1);
  ExpectOnePosterior(settings, schedule,
                     [](bool mapped) { return movefixture::CatBpState(mapped, 1, 1) + "ModeStatAlpha 1\n" + kLongTree; },
                     {{"site profile [0]", [](Quorvane& q) { return SiteProfileMean(q, 0); }},
                      {"site profile [2]", [](Quorvane& q) { return SiteProfileMean(q, 2); }},
                      {"site rate factor", [](Quorvane& q) {
                         double sum = 0;
                         for (int s = 0; s < q.Nsite; s++) sum += q.ModeRateFactor[q.Mode[s]];
                         return sum / q.Nsite;
                       }}},
                     40);
}


TEST(MappedPosterior, SitesChoosingAmongNormalisedModesGiveOnePosterior) {
  // two fixed profiles of very different rate factors (a flat one and a
  // concentrated one): the allocation sampler must score the time scale of each
  // site's history under either factor
  const std::string settings = "Normalise Yes\nModeFastCompute Yes\nDiscreteGamma 0\nRatePrior GammaInv\n"
                               "LengthPrior Exponential\nModeStatPrior MultiGamma\nnumberBPprior Poisson\n"
                               "BPmodel Yes\nSUBModelSwitch 1\nBPIModelSwitch 1\n";
  const std::string schedule = Line("SwitchMode", 1, 1, 2) + Line("MeanLength", 1, 0.5, 1);
  const std::string state = "Nmode 2\nRefStationaries Empirical\n"
                            "ModeStationaries 0 0.25 0.25 0.25 0.25\n1 0.85 0.05 0.05 0.05\n"
                            "BPstationaries Random\nBPhyperParamVector FlatBPhyperP\nBPbeforeRoot Uniform\n"
                            "BPnumber 1\nHPmeanNbBP 1\nModeStatAlpha 1\nMeanLength 0.1\nGamma 1\n";
  ExpectOnePosterior(settings, schedule,
                     [&](bool mapped) { return std::string(mapped ? "MappSamp\n" : "") + state + kLongTree; },
                     {{"sites in the flat mode", [](Quorvane& q) { return q.SiteNumber[0]; }}}, 40);
}

}  // namespace

TEST(MappedPosterior, MatrixBreakpointBirthDeathAndPositionGiveOnePosterior) {
  // the unmapped mean length move drops the history at every pass
  const std::string schedule = Line("BPcreateDelete", 3, 1, 1) + Line("BPmoveAbscisse", 3, 1, 1) +
                               Line("BPmoveStationary", 2, 5, 4) + Line("MeanLength", 1, 0.5, 1);
  ExpectOnePosterior(movefixture::BpSettings(4), schedule,
                     [](bool mapped) { return movefixture::BpState(mapped, 2) + kTree; },
                     {{"breakpoints", [](Quorvane& q) { return q.nbBP; }},
                      {"on leaf branches", BreakpointsOnLeaves},
                      {"mean position", MeanPosition}});
}

TEST(MappedPosterior, CatBreakpointModeAndBreakpointMovesGiveOnePosterior) {
#if defined(__SANITIZE_ADDRESS__)
  // the two modes take thousands of passes to settle on the two halves of the
  // alignment, more than a sanitizer build runs in its time; the mapped CAT
  // bookkeeping is checked there by the invariant harness
  GTEST_SKIP();
#endif
  const std::string settings = "Normalise No\nModeFastCompute Yes\nDiscreteGamma 0\nRatePrior GammaInv\n"
                               "LengthPrior Exponential\nModeStatPrior MultiGamma\nnumberBPprior Poisson\n"
                               "BPmodel Yes\nSUBModelSwitch 1\nBPIModelSwitch 1\n";
  const std::string schedule = Line("BPcreateDelete", 3, 1, 1) + Line("BPmoveAbscisse", 3, 1, 1) +
                               Line("ModeStationary", 2, 5, 4) + Line("SwitchMode", 1, 1, 2) +
                               Line("BPmoveStationary", 2, 5, 4) + Line("MeanLength", 1, 0.5, 1);
  // a weak profile prior, so that the data shape the profiles and the allocation
  ExpectOnePosterior(settings, schedule,
                     [](bool mapped) { return movefixture::CatBpState(mapped, 2, 2) + "ModeStatAlpha 1\n" + kTree; },
                     {{"breakpoints", [](Quorvane& q) { return q.nbBP; }},
                      {"on leaf branches", BreakpointsOnLeaves},
                      {"site profile [0]", [](Quorvane& q) { return SiteProfileMean(q, 0); }},
                      {"site profile [2]", [](Quorvane& q) { return SiteProfileMean(q, 2); }},
                      {"sites sharing a mode", SharedPairs}},
                     40);
}
