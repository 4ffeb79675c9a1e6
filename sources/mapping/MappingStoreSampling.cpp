// Sampling a new history into the store: node and breakpoint states first, then the
// history given them, with its density buffers.

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

double Quorvane::computeCurrentFULLmapp() {
  if (isInitFULLmapp == Yes) Fatal("ERROR: current full mapping already computed\n");
  if (MAPPnbSub != nullptr) deleteFULLmapp();  // tables left by an unfinished history
  newFULLmapp();
  createFULLmappProbaBuffers();
  double** bpStates = newMornavalBPbuffer();
  double P;
  if (IsInitMatrixBP == Yes) {
    mornavalMatrixWithBP(MAPPnodeState, bpStates);
    P = FULLmappingMatrixWithBPwithBuffer(MAPPnodeState, bpStates, MAPPnbSub, MAPPabscSub,
                                          MAPPstateSub);
  } else if (mParam->ModeFastCompute == Yes) {
    mornavalZipCATBP(MAPPnodeState, bpStates);
    P = FULLmappingZipCATBPwithBuffer(MAPPnodeState, bpStates, MAPPnbSub, MAPPabscSub,
                                      MAPPstateSub);
  } else {
    mornavalPoissonWithBP(MAPPnodeState, bpStates);
    P = FULLmappingPoissonWithBP(MAPPnodeState, bpStates, MAPPnbSub, MAPPabscSub, MAPPstateSub);
  }
  deleteMornavalBPbuffer(bpStates);
  isInitFULLmapp = Yes;
  lastProbaMapping = -P;
  return -P;
}
