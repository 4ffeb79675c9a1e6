// The density buffers of the mapping store: created or reset, released, rebuilt from the
// stored history.

#include <algorithm>
#include <iostream>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

void Quorvane::createFULLmappProbaBuffers() {
  const bool held = FULLmappSiteProba != nullptr && FULLmappBPbeforeRootProba != nullptr &&
                    FULLmappBPProba != nullptr && FULLmappSiteAndBPProba != nullptr;
  if (held) {
    // reset, never reallocated; the count table is the sampler's business
    std::fill(FULLmappSiteProba, FULLmappSiteProba + Nsite, 0.0);
    std::fill(FULLmappBPbeforeRootProba, FULLmappBPbeforeRootProba + Nsite, 0.0);
    std::fill(FULLmappBPProba, FULLmappBPProba + BPslotNumber, 0.0);
    for (int k = 0; k < BPslotNumber; k++) {
      std::fill(FULLmappSiteAndBPProba[k], FULLmappSiteAndBPProba[k] + Nsite, 0.0);
    }
    return;
  }
  // none held, or only some of them (the count table may have been handed over by a
  // breakpoint move): the missing ones are made, a partial set is made whole
  int*** counts = FULLmappSubCount;
  FULLmappSubCount = nullptr;
  deleteFULLmappProbaBuffers();
  FULLmappSubCount = counts;
  if (FULLmappSubCount == nullptr && IsInitMatrixBP != Yes && mParam->ModeFastCompute == Yes) {
    FULLmappSubCount = createFULLmappSubCount();
  }
  FULLmappSiteProba = new double[Nsite]();
  FULLmappBPbeforeRootProba = new double[Nsite]();
  FULLmappBPProba = new double[BPslotNumber]();
  FULLmappSiteAndBPProba = new double*[BPslotNumber];
  for (int k = 0; k < BPslotNumber; k++) FULLmappSiteAndBPProba[k] = new double[Nsite]();
}

void Quorvane::deleteFULLmappProbaBuffers() {
  delete[] FULLmappBPProba;
  delete[] FULLmappSiteProba;
  delete[] FULLmappBPbeforeRootProba;
  if (FULLmappSiteAndBPProba != nullptr) {
    for (int k = 0; k < BPslotNumber; k++) delete[] FULLmappSiteAndBPProba[k];
    delete[] FULLmappSiteAndBPProba;
  }
  deleteFULLmappSubCount(FULLmappSubCount);
  FULLmappBPProba = nullptr;
  FULLmappSiteProba = nullptr;
  FULLmappBPbeforeRootProba = nullptr;
  FULLmappSiteAndBPProba = nullptr;
  FULLmappSubCount = nullptr;
}

void Quorvane::updateFULLmappProbaBuffers() {
  if (isInitFULLmapp != Yes || MAPPnbSub == nullptr) {
    std::cerr << "ERROR: cannot update full mapping probability for site and BP areas on "
                 "non-initialized structure\n";
    return;
  }
  if (IsInitMatrixBP == Yes) {
    FULLMatrixProbaMappingUpdateBuffers();
  } else if (mParam->ModeFastCompute == Yes) {
    FULLzipCATBPprobaMappingUpdateBuffers();
  } else {
    Fatal("not implemented, should used zip optimisation by setting: ModeFastCompute Yes\n");
  }
}
