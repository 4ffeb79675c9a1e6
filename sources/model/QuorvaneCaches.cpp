// Derived caches of the fast model forms: total length, site counts per mode,
// compositions in each site's compressed alphabet and the rate factors.

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

// Keeps derived quantities in step with the state: compositions reduced to each site's alphabet,
// total tree length, sites per mode and rate factors. ZipComposition is the shared step: it copies
// the states listed for the site and pools the rest in one last entry. With listed states 0 and 2,
// (0.1, 0.2, 0.3, 0.4) becomes (0.1, 0.3, 0.6). UpdateZip applies it to the mode profile, the
// breakpoint products or both. Nothing here notices a change by itself, so callers refresh after
// altering profiles, lengths or Mode.
void Quorvane::ZipComposition(const double* p, int site, double* out) const {
  int orbit = mParam->OrbitSize[site];
  const std::vector<int>& indices = mParam->Indices[site];
  for (int k = 0; k < orbit; k++) out[k] = p[indices[k]];
  if (orbit < mParam->ZipSize[site]) {
    const std::vector<int>& seen = mParam->Orbit[site];
    double pooled = 0;
    for (int s = 0; s < Nstate; s++)
      if (!seen[s]) pooled += p[s];
    out[orbit] = pooled;
  }
}

void Quorvane::UpdateTotalLength() {
  // The sum leaves the root out, so a length on the root would be lost from the total.
  if (root->branchLength != 0) Fatal("error : root has a non nul branch length\n");
  TotalLength = 0;
  for (int i = 0; i < Nnode; i++)
    if (&tree[i] != root) TotalLength += tree[i].branchLength;
}

// Recounts from zero, so it does not rely on the previous counts; the values in Mode must be valid
// indices.
void Quorvane::UpdateModes() {
  for (int m = 0; m < Nmode; m++) SiteNumber[m] = 0;
  for (int i = 0; i < Nsite; i++) SiteNumber[Mode[i]]++;
}

void Quorvane::UpdateRefZip(int site) {
  // RefZipStationary is maintained only in the fast form of the reference model.
  if (mParam->RefFastCompute != Yes) Fatal("error : should not be in Quorvane::UpdateRefZip\n");
  ZipComposition(RefStationary.data(), site, RefZipStationary[site]);
}

void Quorvane::UpdateRefZipForAllSites() {
  for (int site = 0; site < Nsite; site++) UpdateRefZip(site);
}

namespace {
// 0.5 / (sum over k < l of p_k p_l): one expected substitution per unit length
double F81RateFactor(const double* p, int nstate) {
  double total = 0;
  for (int k = 0; k < nstate; k++)
    for (int l = k + 1; l < nstate; l++) total += p[k] * p[l];
  // Four equal frequencies give 6 pairs of 1/16, a sum of 0.375 and a factor of about 1.333. At
  // least two states need positive frequency, or the sum is zero.
  return 0.5 / total;
}
}  // namespace

void Quorvane::ComputeRefRateFactor() {
  if (mParam->RefFastCompute != Yes)
    Fatal("what are you doing here ?? (Quorvane::RefComputeRateFactor())\n");
  RefRateFactor = mParam->Normalise == No ? 1.0 : F81RateFactor(RefStationary.data(), Nstate);
}

void Quorvane::ComputeRateFactor(int mode) {
  if (mParam->ModeFastCompute != Yes)
    Fatal("what are you doing here ?? (Quorvane::ComputeRateFactor())\n");
  // A factor of 1 leaves rates unscaled when normalisation is off.
  ModeRateFactor[mode] = mParam->Normalise == No ? 1.0 : F81RateFactor(Stationary[mode], Nstate);
}

void Quorvane::ComputeRateFactorForAllModes() {
  for (int m = 0; m < GetModeNumber(); m++) ComputeRateFactor(m);
}

void Quorvane::UpdateZip(int site) {
  if (mParam->ModeFastCompute != Yes) Fatal("error : should not be in Quorvane::UpdateZip\n");
  int m = Mode[site];
  // A weight of 1 makes the plain mode profile unnecessary, 0 makes the breakpoint products
  // unnecessary, and a value in between needs both.
  double weight = mParam->BPIModelSwitch;
  if (weight != 1) ZipComposition(Stationary[m], site, ZipStationary[site]);
  if (weight == 0) return;
  if (ZipCATBPstationary.empty()) createZipCATBPstationary();
  // The products are computed only when the table is empty; an existing table must already reflect
  // the current profiles and breakpoints.
  if (CATBPstationary.empty()) {
    resizeCATBPstationary();
    updateCATBPstationary();
  }
  for (int k = 0; k <= nbBP; k++)
    ZipComposition(CATBPstationary[k][m].data(), site, ZipCATBPstationary[k][site]);
  if (IsInitBPbeforeRoot == Yes) updateZipCATBPbeforeRootAtSite(site);
}

void Quorvane::UpdateZipForAllSites() {
  for (int site = 0; site < Nsite; site++) UpdateZip(site);
}
