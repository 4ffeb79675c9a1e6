// Cross-validation aids: a trained model copied onto a state built for
// held-out data, mode weights drawn from the site counts, and the likelihood
// of sites with their mode integrated out.

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "QuorvaneBreakpointCopy.h"
#include "Random.h"
#include "SubMatrix.h"

void Quorvane::CVcloneFrom(Quorvane& from) {
  if (mParam->GammaNcat == 0)
    Fatal("ERROR in Quorvane::CVcloneFromin, cross validation does not work in continuous gamma rate per site\n");
  // The held-out data may have fewer sites, hence fewer mode slots, than the
  // trained state; a model that does not fit is refused rather than written
  // past the ends of this state's arrays.
  if (from.Nnode != Nnode || from.Nstate != Nstate || from.Nmode > NmodeMax) {
    std::ostringstream message;
    message << "ERROR in Quorvane::CVcloneFrom: the trained state (" << from.Nnode << " nodes, " << from.Nstate
            << " states, " << from.Nmode << " modes) does not fit this state (" << Nnode << " nodes, " << Nstate
            << " states, at most " << NmodeMax << " modes)\n";
    Fatal(message.str());
  }
  root = cloneTree(tree.data(), from.tree.data(), from.root);
  MeanLength = from.MeanLength;
  Nmode = from.Nmode;
  alpha = from.alpha;
  gamma = from.gamma;
  DiscCateRate();
  pconst = from.pconst;
  for (int k = 0; k < Nstate; k++) {
    RefStationary[k] = from.RefStationary[k];
    RefStatCenter[k] = from.RefStatCenter[k];
    ModeStatCenter[k] = from.ModeStatCenter[k];
  }
  for (int i = 0; i < Nrr; i++) {
    RefRR[i] = from.RefRR[i];
    ModeRR[i] = from.ModeRR[i];
  }
  RefStatAlpha = from.RefStatAlpha;
  RefRateFactor = from.RefRateFactor;
  ModeStatAlpha = from.ModeStatAlpha;
  for (int m = 0; m < Nmode; m++) {
    if (mParam->ModeFastCompute == Yes) ModeRateFactor[m] = from.ModeRateFactor[m];
    for (int k = 0; k < Nstate; k++) Stationary[m][k] = from.Stationary[m][k];
  }
  for (int i = 0; i < Nsite; i++) Mode[i] = static_cast<int>(Random::Uniform() * Nmode);

  // breakpoint settings and structure, as a full copy does; the mapping flag
  // stays this state's own, since no stored history comes with the copy
  CopyBreakpointStructure(*this, from, false);
  resizeCATBPstationary();
  resizeCATBPbeforeRoot();
  createZipCATBPstationary();
  createZipCATBPbeforeRoot();
  updateCATBPbeforeRoot();
  updateCATBPstationary();
  updateZipCATBPbeforeRootForAllSite();
  for (int m = 0; m < Nmode; m++) updateZipCATBPstationaryForMode(m);
}

double* Quorvane::CVgetModeWeight() {
  UpdateModes();
  double* weight = new double[Nmode];
  double total = 0;
  for (int m = 0; m < Nmode; m++) {
    weight[m] = Random::sGamma(SiteNumber[m] + 1);
    total += weight[m];
  }
  for (int m = 0; m < Nmode; m++) weight[m] /= total;
  return weight;
}

double Quorvane::CVsiteLogSampling(double* modeweight) {
  double total = 0;
  if (IsInitMatrixBP == Yes || mParam->ModeFastCompute != Yes) {
    for (int site = 0; site < Nsite; site++) total += SiteLogSampling(site, nullptr);
    return total;
  }
  std::vector<double> energy(Nmode);
  for (int site = 0; site < Nsite; site++) {
    double smallest = 0;
    for (int m = 0; m < Nmode; m++) {
      Mode[site] = m;
      UpdateZip(site);
      energy[m] = SiteLogSampling(site, nullptr);
      if (m == 0 || energy[m] < smallest) smallest = energy[m];
    }
    double sum = 0;
    for (int m = 0; m < Nmode; m++) sum += modeweight[m] * std::exp(smallest - energy[m]);
    total += smallest - std::log(sum);
  }
  return total;
}
