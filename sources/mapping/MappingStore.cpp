// The sampled-mapping store of a model state: one substitution history for every site,
// made empty, released, copied and scored. Sampling into it is MappingStoreSampling.cpp,
// its density buffers MappingStoreBuffers.cpp.
//
// The history's form is the one MappingForms.h gives for the state.

#include <algorithm>
#include <iostream>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingForms.h"
#include "MappingStatistics.h"
#include "Quorvane.h"

void Quorvane::newFULLmapp() {
  if (MAPPnodeState == nullptr) MAPPnodeState.assign(Nnode, Nsite);
  resetMornavalNodeBuffer(MAPPnodeState);
  makeHistoryTables(Nnode, Nsite);
  isInitFULLmapp = No;
  mapping::ForgetStatistics(*this);
}

void Quorvane::deleteFULLmapp() {
  releaseHistoryTables();
  isInitFULLmapp = No;
  lastProbaMapping = -1;
  mapping::ForgetStatistics(*this);
}

void Quorvane::CloneFULLmapp(Quorvane* from) {
  if (from->isInitFULLmapp != Yes || from->MAPPnbSub == nullptr) {
    std::cerr << "ERROR: no target mapping to be cloned in CloneFULLmapp\n";
    return;
  }
  if (MAPPnodeState == nullptr) MAPPnodeState.assign(Nnode, Nsite);
  if (MAPPnbSub == nullptr) makeHistoryTables(Nnode, Nsite);
  for (int i = 0; i < Nnode; i++) {
    for (int s = 0; s < Nsite; s++) {
      MAPPnodeState[i][s] = from->MAPPnodeState[i][s];
      const int count = from->MAPPnbSub[i][s];
      // a cell held from before is replaced, whatever its length was
      if (MAPPnbSub[i][s] != count || count == 0) {
        delete[] MAPPabscSub[i][s];
        delete[] MAPPstateSub[i][s];
        MAPPabscSub[i][s] = nullptr;
        MAPPstateSub[i][s] = nullptr;
      }
      MAPPnbSub[i][s] = count;
      if (count == 0) continue;
      if (MAPPabscSub[i][s] == nullptr) MAPPabscSub[i][s] = new double[count];
      if (MAPPstateSub[i][s] == nullptr) MAPPstateSub[i][s] = new int[count];
      std::copy(from->MAPPabscSub[i][s], from->MAPPabscSub[i][s] + count, MAPPabscSub[i][s]);
      std::copy(from->MAPPstateSub[i][s], from->MAPPstateSub[i][s] + count, MAPPstateSub[i][s]);
    }
  }
  isInitFULLmapp = Yes;
  lastProbaMapping = from->lastProbaMapping;
  mapping::ForgetStatistics(*this);
}

double Quorvane::FULLmappProba() {
  if (isInitFULLmapp != Yes || MAPPnbSub == nullptr) {
    std::cerr << "ERROR: cannot compute full mapping probability on non-initialized structure\n";
    return 1;
  }
  switch (MappingFormOf(*this)) {
    case MappingForm::Matrix:
      return -FULLMatrixProbaMapping(MAPPnodeState, MAPPnbSub, MAPPabscSub, MAPPstateSub);
    case MappingForm::ZipCATBP:
      return -FULLzipCATBPprobaMapping(MAPPnodeState, MAPPnbSub, MAPPabscSub, MAPPstateSub);
    case MappingForm::PoissonBP:
    case MappingForm::Poisson: break;
  }
  return -FULLPoissonProbaMapping(MAPPnodeState, MAPPnbSub, MAPPabscSub, MAPPstateSub);
}
