// Bringing a state in line with its parameters: every derived cache, then the
// energies.

#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "SubMatrix.h"

void Quorvane::Update() {
  if (IsInitPruningWithPartial == Yes && mParam->RefFastCompute == No && mParam->BPIModelSwitch != 0) {
    for (int j = 0; j < Nnode; j++) withPartialBranchFlag[j] = 0;
    for (int k = 0; k <= nbBP; k++) withPartialBPflag[k] = 0;
  }
  UpdateTotalLength();
  totalBranchLenght = TotalLength;
  UpdateModes();
  if (mParam->RefFastCompute == Yes) {
    UpdateRefZipForAllSites();
    ComputeRefRateFactor();
  } else {
    mSubMatrix->ComputeArray();
  }
  if (mParam->ModeFastCompute == Yes) {
    UpdateZipForAllSites();
    ComputeRateFactorForAllModes();
  } else {
    for (int m = 0; m < Nmode; m++) mMatrixArray[m]->ComputeArray();
  }
  if (mParam->GammaNcat != 0) DiscCateRate();
  UpdateLogProbs();
}

void Quorvane::UpdateLogProbs() {
  // Under discrete gamma the likelihood leaves every site's rate at the last
  // category it evaluated, while a held history was drawn at, and is scored
  // with, the category drawn with it: that rate is kept across the evaluation.
  std::vector<double> historyRates;
  if (isInitFULLmapp == Yes && mParam->GammaNcat > 0) historyRates = rate;
  mLogPrior = -1;
  mLogSampling = -1;
  mLogPosterior = -1;
  logPosterior(nullptr);
  if (!historyRates.empty()) rate = historyRates;
  // a stored substitution history is scored again under the refreshed parameters
  if (isInitFULLmapp == Yes) lastProbaMapping = FULLmappProba();
}
