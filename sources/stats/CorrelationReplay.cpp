// The columns of a chain, obtained by replaying its sample file state by state.

#include <string>
#include <vector>

#include "BPmodel.h"
#include "Correlation.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "ParameterRecord.h"
#include "Quorvane.h"
#include "SampleMeasures.h"
#include "mystream.h"

using namespace samplemeasures;

// Sets up the layout from the parameter record, then replays the sample file into one reused
// Quorvane, each state past the burn-in becoming one row through fillRow. With 1000 states saved
// and a burn-in of 200, nbsample is 800.
void Correlation::getQuorvaneParameters(const std::string& chainname, int burn) {
  if (burn < 0) Fatal("ERROR: in Correlation::getQuorvaneParameters, negative burn-in " + std::to_string(burn) + ", exit\n");
  chainName = chainname;
  replayParam = ReadParameterRecord(chainname);
  replayParam->Update();
  // The layout takes its number of modes from the chain's last saved state.
  init(replayParam->Nnode, replayParam->Nstate, replayParam->currentState->Nmode, replayParam->Nsite);

  burnin = burn;
  // This is checked before the buffers are made and the sample file opened, so a burn-in that
  // covers the whole chain stops here: 500 saved less 500 gives 0.
  nbsample = static_cast<std::int64_t>(replayParam->HowManySaved) - burnin;
  if (nbsample <= 0)
    Fatal(chainname + ".chain: ERROR: in Correlation::getQuorvaneParameters, chain size is 0, exit\n(" +
          std::to_string(replayParam->HowManySaved) + " samples saved, a burn-in of " + std::to_string(burnin) + ")\n");

  createParameterBuffer();
  replayState = std::make_unique<Quorvane>(replayParam.get());
  replayState->RecordFileName = "the sample file " + chainname + ".chain";
  icstream is(chainname, "chain");
  for (int i = 0; i < replayParam->HowManySaved; i++) {
    is >> *replayState;
    // The skip comes after the read because the file is sequential: burn-in states must still be
    // consumed to reach the first retained one, at i == burnin.
    if (i < burnin) continue;
    fillRow(*replayState, *replayParam);
  }
  is >> CLOSE;
}

// Appends one value per column for a single state, with c as the running column index. A block
// whose switch is off takes no index, so the blocks after it move down; the order of blocks and of
// loops inside them is therefore the column layout and cannot change on its own.
void Correlation::fillRow(Quorvane& q, const MCParameters& param) {
  const int K = q.Nstate;
  // The mode count of this sample may differ from Nmode, which came from the last saved state.
  // Sums over modes use sampleModes, while blocks with a column per mode use Nmode.
  const int sampleModes = q.Nmode;
  const std::vector<std::vector<double>> profiles = BranchProfiles(q);
  const std::vector<double> treeProfile = TreeProfile(q, profiles);
  const std::vector<int> sizes = ModeSizes(q, sampleModes);
  int c = 0;

  if (doDefaultParam == Yes) {
    double length = 0;
    // The length column has two meanings: the plain tree length, or the visible change under CAT x
    // BP. The second reads CATBPstationary, so the products must be refreshed for this sample
    // before VisibleChangeLength runs.
    if (param.ModeFastCompute == No) {
      length = q.GetLength();
    } else {
      // The CAT x BP products of this sample (the record reader fills them only
      // for some settings).
      q.resizeCATBPstationary();
      q.updateCATBPstationary();
      length = VisibleChangeLength(q, sizes);
    }
    // Mean of the mode profiles weighted by their sites, each profile first rescaled to sum to 1.
    // With 30 and 10 sites out of 40, the two modes weigh 0.75 and 0.25.
    std::vector<double> siteMean(K, 0.0);
    for (int m = 0; m < sampleModes; m++) {
      double total = 0;
      for (int k = 0; k < K; k++) total += q.Stationary[m][k];
      for (int k = 0; k < K; k++) siteMean[k] += sizes[m] * q.Stationary[m][k] / total;
    }
    for (int k = 0; k < K; k++) siteMean[k] /= q.Nsite;
    double modeSpread = 0;
    // Entropy, in nats, of the shares of sites among modes. Shares of 0.75 and 0.25 give about
    // 0.562, and a single mode holding every site gives 0.
    for (int m = 0; m < sampleModes; m++)
      if (sizes[m] > 0) modeSpread -= XLogX(static_cast<double>(sizes[m]) / q.Nsite);

    appendColumnValue(c++, q.logSampling());
    appendColumnValue(c++, q.logPrior());
    appendColumnValue(c++, length);
    appendColumnValue(c++, q.nbBP);
    appendColumnValue(c++, NormalisedEntropy(treeProfile.data(), K));
    appendColumnValue(c++, NormalisedEntropy(q.BPbeforeRoot.data(), K));
    appendColumnValue(c++, sampleModes);
    appendColumnValue(c++, NormalisedEntropy(siteMean.data(), K));
    appendColumnValue(c++, modeSpread);
    appendColumnValue(c++, NormalisedEntropy(q.statBPhyperParam.data(), K));
    appendColumnValue(c++, q.BPhyperParamConcentration);
    appendColumnValue(c++, q.HPmeanNbBP);
    appendColumnValue(c++, q.ModeStatAlpha);
    appendColumnValue(c++, NormalisedEntropy(q.ModeStatCenter.data(), K));
    appendColumnValue(c++, q.MeanLength);
    appendColumnValue(c++, q.gamma);
    appendColumnValue(c++, q.GetRateEntropy());
  }
  if (doMeanProfile == Yes)
    for (int k = 0; k < K; k++) appendColumnValue(c++, treeProfile[k]);
  if (doRelRate == Yes) {
    // Only pairs i < j are summed and written, K(K-1)/2 columns (6 for K = 4). Dividing by their
    // sum makes the values of a row add to 1, so samples compare whatever the overall scale of the
    // rates.
    double total = 0;
    for (int i = 0; i < K; i++)
      for (int j = i + 1; j < K; j++) total += q.GetRefRR(i, j);
    for (int i = 0; i < K; i++)
      for (int j = i + 1; j < K; j++) appendColumnValue(c++, q.GetRefRR(i, j) / total);
  }
  if (doNbBPperBranch == Yes)
    for (int j = 0; j < Nnode; j++) appendColumnValue(c++, q.branchTree[j].nbBP);
  if (doProfilePerBranch == Yes)
    for (int j = 0; j < Nnode; j++)
      for (int k = 0; k < K; k++) appendColumnValue(c++, profiles[j][k]);
  if (doCATBPprofile == Yes) {
    if (sampleModes != Nmode)
      Fatal("ERROR in Correlation::getQuorvaneParameters, doCATBPprofile option only works for a fixed number "
            "of categories\n");
    // State runs fastest, then branch, then mode. The logo writers depend on this when they read
    // the mean at idStartCATBP + (m * Nnode + j) * Nstate + k.
    for (int m = 0; m < Nmode; m++) {
      const std::vector<std::vector<double>> catbp = CATBPprofiles(q, m, profiles);
      for (int j = 0; j < Nnode; j++)
        for (int k = 0; k < K; k++) appendColumnValue(c++, catbp[j][k]);
    }
  }
  if (doCATprofile == Yes)
    for (int m = 0; m < Nmode; m++)
      for (int k = 0; k < K; k++) appendColumnValue(c++, q.Stationary[m][k]);
  // The divisor here is K, not the ln K of NormalisedEntropy, so a uniform profile over 20 states
  // gives ln 20 / 20, about 0.15, rather than 1.
  if (doCATsiteProfileEnt == Yes)
    for (int s = 0; s < Nsite; s++) appendColumnValue(c++, Entropy(q.Stationary[q.Mode[s]], K) / K);
  if (doCATBPsiteProfileEnt == Yes) {
    // The length-weighted CAT+BP profile of each mode in use, shared by its sites.
    double totalLength = 0;
    for (int j = 0; j < Nnode; j++) totalLength += *q.branchTree[j].branchLenght;
    // An empty entry marks a mode no site has needed yet. It is filled at its first site, so
    // CATBPprofiles runs once per mode in use instead of once per site.
    std::vector<std::vector<double>> modeProfile(sampleModes);
    for (int s = 0; s < Nsite; s++) {
      const int mu = q.Mode[s];
      std::vector<double>& Q = modeProfile[mu];
      if (Q.empty()) {
        const std::vector<std::vector<double>> catbp = CATBPprofiles(q, mu, profiles);
        Q.assign(K, 0.0);
        for (int j = 0; j < Nnode; j++)
          for (int k = 0; k < K; k++) Q[k] += *q.branchTree[j].branchLenght * catbp[j][k];
        // Turns the length-weighted sum into a mean: branches of length 1 and 3 weigh 0.25 and
        // 0.75.
        for (int k = 0; k < K; k++) Q[k] /= totalLength;
      }
      appendColumnValue(c++, Entropy(Q.data(), K) / K);
    }
  }
}
