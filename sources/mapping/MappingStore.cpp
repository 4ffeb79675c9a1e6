// The sampled-mapping store of a model state: one substitution history for every site,
// made empty, released, copied and scored. Sampling into it is MappingStoreSampling.cpp,
// its density buffers MappingStoreBuffers.cpp.
//
// Model variants, first match wins: the breakpoints' own matrices (IsInitMatrixBP), the
// compressed-state CAT+BP form (ModeFastCompute), the Poisson process with breakpoints.

#include <algorithm>
#include <iostream>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingStatistics.h"
#include "Quorvane.h"

void Quorvane::newFULLmapp() {
  if (MAPPnodeState == nullptr) MAPPnodeState = newMornavalNodeBuffer();
  resetMornavalNodeBuffer(MAPPnodeState);
  MAPPnbSub = newFULLmappingNBsub();
  MAPPstateSub = newFULLmappingState();
  MAPPabscSub = newFULLmappingAbsc();
  isInitFULLmapp = No;
  mapping::ForgetStatistics(*this);
}

void Quorvane::deleteFULLmapp() {
  if (MAPPnbSub != nullptr) deleteFULLmappingNBsub(MAPPnbSub);
  if (MAPPstateSub != nullptr) deleteFULLmappingState(MAPPstateSub);
  if (MAPPabscSub != nullptr) deleteFULLmappingAbsc(MAPPabscSub);
  MAPPnbSub = nullptr;
  MAPPstateSub = nullptr;
  MAPPabscSub = nullptr;
  isInitFULLmapp = No;
  lastProbaMapping = -1;
  mapping::ForgetStatistics(*this);
}

void Quorvane::CloneFULLmapp(Quorvane* from) {
  if (from->isInitFULLmapp != Yes || from->MAPPnbSub == nullptr) {
    std::cerr << "ERROR: no target mapping to be cloned in CloneFULLmapp\n";
    return;
  }
  if (MAPPnodeState == nullptr) MAPPnodeState = newMornavalNodeBuffer();
  if (MAPPnbSub == nullptr) MAPPnbSub = newFULLmappingNBsub();
  if (MAPPstateSub == nullptr) MAPPstateSub = newFULLmappingState();
  if (MAPPabscSub == nullptr) MAPPabscSub = newFULLmappingAbsc();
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
  if (IsInitMatrixBP == Yes) {
    return -FULLMatrixProbaMapping(MAPPnodeState, MAPPnbSub, MAPPabscSub, MAPPstateSub);
  }
  if (mParam->ModeFastCompute == Yes) {
    return -FULLzipCATBPprobaMapping(MAPPnodeState, MAPPnbSub, MAPPabscSub, MAPPstateSub);
  }
  return -FULLPoissonProbaMapping(MAPPnodeState, MAPPnbSub, MAPPabscSub, MAPPstateSub);
}
