// Sampling a new history into the store: node and breakpoint states first, then the
// history given them, with its density buffers.

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingForms.h"
#include "MappingStatistics.h"
#include "Quorvane.h"

namespace {

// The compressed CAT x breakpoint compositions are kept up to date by the
// likelihood only while the breakpoint side of the model switch has a weight;
// with a weight of 0 they may be absent or stale, so a history draw builds them
// afresh from the modes and breakpoints of the state.
void RefreshUnkeptZipCATBPcaches(Quorvane& state, const MCParameters& param) {
  if (param.BPIModelSwitch != 0) return;
  // The tables keep their shape (the compressed alphabets do not change during a
  // run), so they are made once and only refilled.
  if (state.IsInitBPbeforeRoot == Yes) {
    state.resizeCATBPbeforeRoot();
    state.updateCATBPbeforeRoot();
    state.createZipCATBPbeforeRoot();
    state.updateZipCATBPbeforeRootForAllSite();
  }
  state.resizeCATBPstationary();
  state.updateCATBPstationary();
  state.createZipCATBPstationary();
  for (int m = 0; m < state.Nmode; m++) state.updateZipCATBPstationaryForMode(m);
}

}  // namespace

double Quorvane::computeCurrentFULLmapp() {
  if (isInitFULLmapp == Yes) Fatal("ERROR: current full mapping already computed\n");
  if (MAPPnbSub != nullptr) deleteFULLmapp();  // tables left by an unfinished history
  newFULLmapp();
  createFULLmappProbaBuffers();
  double** bpStates = newMornavalBPbuffer();
  double P;
  switch (MappingFormOf(*this)) {
    case MappingForm::Matrix:
      mornavalMatrixWithBP(MAPPnodeState, bpStates);
      P = FULLmappingMatrixWithBPwithBuffer(MAPPnodeState, bpStates, MAPPnbSub, MAPPabscSub,
                                            MAPPstateSub);
      break;
    case MappingForm::ZipCATBP:
      RefreshUnkeptZipCATBPcaches(*this, *mParam);
      mornavalZipCATBP(MAPPnodeState, bpStates);
      P = FULLmappingZipCATBPwithBuffer(MAPPnodeState, bpStates, MAPPnbSub, MAPPabscSub,
                                        MAPPstateSub);
      break;
    case MappingForm::PoissonBP:
    case MappingForm::Poisson:
    default:
      mornavalPoissonWithBP(MAPPnodeState, bpStates);
      P = FULLmappingPoissonWithBP(MAPPnodeState, bpStates, MAPPnbSub, MAPPabscSub, MAPPstateSub);
      break;
  }
  deleteMornavalBPbuffer(bpStates);
  isInitFULLmapp = Yes;
  lastProbaMapping = -P;
  mapping::ForgetStatistics(*this);
  return -P;
}
