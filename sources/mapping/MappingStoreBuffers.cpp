// The density buffers of the mapping store: created or reset, released, rebuilt from the
// stored history.

#include <algorithm>
#include <iostream>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingForms.h"
#include "Quorvane.h"

void Quorvane::createFULLmappProbaBuffers() {
  if (holdsDensityBuffers()) {
    // reset, never reallocated; the count table is the sampler's business
    std::fill(FULLmappSiteProba, FULLmappSiteProba + Nsite, 0.0);
    std::fill(FULLmappBPbeforeRootProba, FULLmappBPbeforeRootProba + Nsite, 0.0);
    std::fill(FULLmappBPProba, FULLmappBPProba + BPslotNumber, 0.0);
    FULLmappSiteAndBPProba.fill(0.0);
    return;
  }
  // the count table may have been handed over by a breakpoint move: it is kept
  if (FULLmappSubCount == nullptr && MappingFormRowOf(*this).areaCounts) {
    FULLmappSubCount.adopt(createFULLmappSubCount(), Nsite);
  }
  makeDensityBuffers(Nsite, BPslotNumber);
}

void Quorvane::deleteFULLmappProbaBuffers() {
  releaseDensityBuffers();
  FULLmappSubCount.reset();
}

void Quorvane::updateFULLmappProbaBuffers() {
  if (isInitFULLmapp != Yes || MAPPnbSub == nullptr) {
    std::cerr << "ERROR: cannot update full mapping probability for site and BP areas on "
                 "non-initialized structure\n";
    return;
  }
  switch (MappingFormOf(*this)) {
    case MappingForm::Matrix: FULLMatrixProbaMappingUpdateBuffers(); break;
    case MappingForm::ZipCATBP: FULLzipCATBPprobaMappingUpdateBuffers(); break;
    case MappingForm::PoissonBP:
    case MappingForm::Poisson:
      Fatal("not implemented, should used zip optimisation by setting: ModeFastCompute Yes\n");
  }
}
