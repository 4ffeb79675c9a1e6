// The CAT x BP caches: products of breakpoint compositions (and of the
// composition above the root) with the mode profiles, in the full alphabet and
// in each site's compressed alphabet.

#include <iostream>

#include "MCParameters.h"
#include "Quorvane.h"

namespace {
// row = a x b entrywise, divided by its sum
void NormalisedProduct(const double* a, const double* b, int n, std::vector<double>& row) {
  // The row is given storage only when its size differs, so repeated updates reuse it.
  if (static_cast<int>(row.size()) != n) row.assign(n, 0.0);
  double total = 0;
  for (int s = 0; s < n; s++) {
    row[s] = a[s] * b[s];
    total += row[s];
  }
  // The two compositions must share a state where both are positive, or the sum is zero. For (0.6,
  // 0.4) and (0.2, 0.8) the products 0.12 and 0.32 sum to 0.44 and give about (0.273, 0.727).
  for (int s = 0; s < n; s++) row[s] /= total;
}
}  // namespace

// Fits the table to the current nbBP and Nmode. The outer dimensions stay at their maximum so that
// indices remain valid when either count changes, and only the rows in use hold memory. Rows in
// use are set to zero even if they were filled before, so updateCATBPstationary has to follow.
void Quorvane::resizeCATBPstationary() {
  if (CATBPstationary.empty())
    CATBPstationary.assign(BPslotNumber, std::vector<std::vector<double>>(NmodeMax));
  for (int k = 0; k < BPslotNumber; k++) {
    for (int m = 0; m < NmodeMax; m++) {
      std::vector<double>& row = CATBPstationary[k][m];
      if (k <= nbBP && m < Nmode)
        row.assign(Nstate, 0.0);
      else if (!row.empty())
        std::vector<double>().swap(row);
    }
  }
}

// Refills the whole table, indexed by breakpoint and then mode. The narrower versions below
// suffice when a single mode profile or a single breakpoint composition has changed.
void Quorvane::updateCATBPstationary() {
  for (int k = 0; k <= nbBP; k++)
    for (int m = 0; m < Nmode; m++)
      NormalisedProduct(allBP[k]->stationary.data(), Stationary[m], Nstate, CATBPstationary[k][m]);
}

// For a change of one mode profile: it enters one row under each breakpoint, the root one
// included.
void Quorvane::updateCATBPstationaryForMode(int mode) {
  for (int k = 0; k <= nbBP; k++)
    NormalisedProduct(allBP[k]->stationary.data(), Stationary[mode], Nstate, CATBPstationary[k][mode]);
}

// For a change of one breakpoint's composition, which enters the rows of all current modes.
void Quorvane::updateCATBPstationaryForBP(int k) {
  for (int m = 0; m < Nmode; m++)
    NormalisedProduct(allBP[k]->stationary.data(), Stationary[m], Nstate, CATBPstationary[k][m]);
}

void Quorvane::createZipCATBPstationary() {
  // An existing table is kept with its values, so repeated calls cost nothing.
  if (!ZipCATBPstationary.empty()) return;
  ZipCATBPstationary.resize(BPslotNumber);
  // Rows differ in length because each site has its own compressed alphabet. Tables are made for
  // all slots, not just those up to nbBP, so a breakpoint added later already has one.
  for (auto& table : ZipCATBPstationary) table.assignRagged(mParam->ZipSize.data(), Nsite, 0.0);
}

// Reads the full-alphabet rows, so updateCATBPstationaryForMode must have run for this mode. Sites
// in other modes do not depend on it and are left alone.
void Quorvane::updateZipCATBPstationaryForMode(int mode) {
  for (int site = 0; site < Nsite; site++)
    if (Mode[site] == mode)
      for (int k = 0; k <= nbBP; k++)
        ZipComposition(CATBPstationary[k][mode].data(), site, ZipCATBPstationary[k][site]);
}

// Each site takes the row of its own mode, so both the breakpoint's full-alphabet rows and Mode
// must be current.
void Quorvane::updateZipCATBPstationaryForBP(int k) {
  for (int site = 0; site < Nsite; site++)
    ZipComposition(CATBPstationary[k][Mode[site]].data(), site, ZipCATBPstationary[k][site]);
}

// Unlike resizeCATBPstationary, this keeps the values of rows already allocated; only new rows
// start at zero and need an update.
void Quorvane::resizeCATBPbeforeRoot() {
  if (IsInitBPbeforeRoot != Yes) return;
  if (CATBPbeforeRoot.empty()) CATBPbeforeRoot.resize(NmodeMax);
  for (int m = 0; m < NmodeMax; m++) {
    std::vector<double>& row = CATBPbeforeRoot[m];
    if (m < Nmode) {
      if (row.empty()) row.assign(Nstate, 0.0);
    } else if (!row.empty()) {
      std::vector<double>().swap(row);
    }
  }
}

void Quorvane::updateCATBPbeforeRoot() {
  if (IsInitBPbeforeRoot != Yes) return;
  for (int m = 0; m < Nmode; m++)
    NormalisedProduct(BPbeforeRoot.data(), Stationary[m], Nstate, CATBPbeforeRoot[m]);
}

// Requires the row vector to exist already, as resizeCATBPbeforeRoot leaves it.
void Quorvane::updateCATBPbeforeRootForMode(int mode) {
  if (IsInitBPbeforeRoot != Yes) return;
  NormalisedProduct(BPbeforeRoot.data(), Stationary[mode], Nstate, CATBPbeforeRoot[mode]);
}

void Quorvane::createZipCATBPbeforeRoot() {
  if (IsInitBPbeforeRoot != Yes || !ZipCATBPbeforeRoot.empty()) return;
  ZipCATBPbeforeRoot.assignRagged(mParam->ZipSize.data(), Nsite, 0.0);
}

// Builds whichever cache is absent, then compresses the row of the site's mode. A table that is
// present is taken as current, so after a change of profile or of BPbeforeRoot the full-alphabet
// update has to come first.
void Quorvane::updateZipCATBPbeforeRootAtSite(int site) {
  if (IsInitBPbeforeRoot != Yes) return;
  if (ZipCATBPbeforeRoot.empty()) createZipCATBPbeforeRoot();
  if (CATBPbeforeRoot.empty()) {
    resizeCATBPbeforeRoot();
    updateCATBPbeforeRoot();
  }
  ZipComposition(CATBPbeforeRoot[Mode[site]].data(), site, ZipCATBPbeforeRoot[site]);
}

void Quorvane::updateZipCATBPbeforeRootForAllSite() {
  if (IsInitBPbeforeRoot != Yes) return;
  for (int site = 0; site < Nsite; site++) updateZipCATBPbeforeRootAtSite(site);
}

// Same on-demand building, done once before the loop, and limited to the sites of this mode.
void Quorvane::updateZipCATBPbeforeRootForMode(int mode) {
  if (IsInitBPbeforeRoot != Yes) return;
  if (ZipCATBPbeforeRoot.empty()) createZipCATBPbeforeRoot();
  if (CATBPbeforeRoot.empty()) {
    resizeCATBPbeforeRoot();
    updateCATBPbeforeRoot();
  }
  for (int site = 0; site < Nsite; site++)
    if (Mode[site] == mode) ZipComposition(CATBPbeforeRoot[mode].data(), site, ZipCATBPbeforeRoot[site]);
}

// The bounds are this state's nbBP and Nmode, so these must already be set to the wanted values.
// Assigning whole rows also sizes the target rows, but the outer table must exist.
void Quorvane::cloneCATBPstationary(Quorvane* from) {
  for (int k = 0; k <= nbBP; k++)
    for (int m = 0; m < Nmode; m++) CATBPstationary[k][m] = from->CATBPstationary[k][m];
}

void Quorvane::cloneCATBPstationaryForMode(Quorvane* from, int mode) {
  for (int k = 0; k <= nbBP; k++) CATBPstationary[k][mode] = from->CATBPstationary[k][mode];
}

void Quorvane::cloneCATBPstationaryForBP(Quorvane* from, int k) {
  for (int m = 0; m < Nmode; m++) CATBPstationary[k][m] = from->CATBPstationary[k][m];
}

void Quorvane::cloneZipCATBPstationary(Quorvane* from) {
  for (int k = 0; k <= nbBP; k++) cloneZipCATBPstationaryForBP(from, k);
}

// Copies value by value without allocating, so createZipCATBPstationary must have run in both
// states, with the same ZipSize for each site.
void Quorvane::cloneZipCATBPstationaryForBP(Quorvane* from, int k) {
  for (int site = 0; site < Nsite; site++) {
    int n = mParam->ZipSize[site];
    for (int z = 0; z < n; z++) ZipCATBPstationary[k][site][z] = from->ZipCATBPstationary[k][site][z];
  }
}

// Copies row by row within the current mode count; both outer vectors must be allocated.
void Quorvane::cloneCATBPbeforeRoot(Quorvane* from) {
  if (IsInitBPbeforeRoot != Yes) return;
  for (int m = 0; m < Nmode; m++) CATBPbeforeRoot[m] = from->CATBPbeforeRoot[m];
}

// Leaves the table empty as well as freeing it, and emptiness is what makes UpdateZip build it
// again.
void Quorvane::deleteCATBPstationary() { std::vector<std::vector<std::vector<double>>>().swap(CATBPstationary); }

void Quorvane::deleteZipCATBPstationary() { std::vector<RowTable<double>>().swap(ZipCATBPstationary); }

// Once it is empty, the next compressed update above the root rebuilds the table for all modes.
void Quorvane::deleteCATBPbeforeRoot() {
  if (IsInitBPbeforeRoot != Yes) return;
  std::vector<std::vector<double>>().swap(CATBPbeforeRoot);
}

void Quorvane::deleteZipCATBPbeforeRoot() {
  if (IsInitBPbeforeRoot != Yes) return;
  ZipCATBPbeforeRoot.clear();
}

// Returns 1 when the caches agree, 0 otherwise. Values are compared exactly, since a clone is a
// plain copy; a recomputation that differs in the last bit would count as a mismatch.
int Quorvane::checkCATBPclonality(Quorvane* from) {
  int same = 1;
  if (nbBP != from->nbBP) {
    std::cerr << "ERROR in checkCATBPclonality: " << "clone have not same number of breakpoints\n";
    same = 0;
  }
  if (Nmode != from->Nmode) {
    std::cerr << "ERROR in checkCATBPclonality: " << "clone have not same number of modes\n";
    same = 0;
  }
  // With unequal counts the loops could index rows that one state does not have, so values are
  // compared only when both counts agree.
  if (same) {
    for (int k = 0; k <= nbBP; k++)
      for (int m = 0; m < Nmode; m++)
        for (int s = 0; s < Nstate; s++)
          if (CATBPstationary[k][m][s] != from->CATBPstationary[k][m][s]) same = 0;
    if (IsInitBPbeforeRoot == Yes)
      for (int m = 0; m < Nmode; m++)
        for (int s = 0; s < Nstate; s++)
          if (CATBPbeforeRoot[m][s] != from->CATBPbeforeRoot[m][s]) same = 0;
  }
  if (!same) std::cerr << "ERROR in checkCATBPclonality\n";
  std::cerr.flush();
  return same;
}

// Compressed counterpart of checkCATBPclonality, also exact. It walks sites rather than modes, so
// the number of modes is not compared.
int Quorvane::checkZipCATBPclonality(Quorvane* from) {
  int same = 1;
  if (nbBP != from->nbBP) {
    std::cerr << "ERROR in checkZipCATBPclonality: " << "clone have not same number of breakpoints\n";
    same = 0;
  } else {
    for (int k = 0; k <= nbBP; k++)
      for (int site = 0; site < Nsite; site++)
        for (int z = 0; z < mParam->ZipSize[site]; z++)
          if (ZipCATBPstationary[k][site][z] != from->ZipCATBPstationary[k][site][z]) same = 0;
    if (IsInitBPbeforeRoot == Yes)
      for (int site = 0; site < Nsite; site++)
        for (int z = 0; z < mParam->ZipSize[site]; z++)
          if (ZipCATBPbeforeRoot[site][z] != from->ZipCATBPbeforeRoot[site][z]) same = 0;
  }
  if (!same) std::cerr << "ERROR in checkZipCATBPclonality\n";
  std::cerr.flush();
  return same;
}
