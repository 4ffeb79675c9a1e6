/*
 * Loads a chain and writes replicate alignments simulated from its retained samples. initMparam
 * reads the parameter record and has recoverOriginalData save the alignment and the positions of
 * its missing cells in the run. simulateData then steps through the sample file, resets the
 * working alignment from that backup before each draw, and puts the gaps back before writing. The
 * backup has to be made before the first draw because simulation works on the same mParam->Data,
 * and the test step scores that backup later.
 */
#include "ReplicateSimulation.h"

#include <climits>
#include <iostream>
#include <string>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SafeFiles.h"
#include "mystream.h"

namespace ostrel {

void initMparam(Run& run) {
  const options& opt = run.opt;
  std::unique_ptr<MCParameters>& mParam = run.mParam;
  std::string& trueDataName = run.trueDataName;
  const std::string chain = opt.chainname;
  if (files::ExistsButNotRegular(chain + ".param")) Fatal("ERROR: " + chain + ".param is not a regular file\n");
  icstream is(chain, "param");
  if (!is.is_open()) Fatal("non existing file : " + chain + ".param\n");
  mParam = std::make_unique<MCParameters>(chain);
  is >> *mParam;
  is >> CLOSE;
  mParam->Update();
  run.size = mParam->HowManySaved;
  // A name given by the user is kept, with a warning when it differs from the chain's, but the
  // alignment copied below is still the one the chain loaded.
  if (opt.hasNex == No) {
    trueDataName = mParam->DataFileSpec;
  } else if (trueDataName != mParam->DataFileSpec) {
    if (trueDataName == "null")
      trueDataName = mParam->DataFileSpec;
    else
      std::cerr << "WARNING: in simulateData(), datafile name passed trought arg -n is not that of the quorvane file\n";
  }
  recoverOriginalData(run, mParam->Data, mParam->Nsite, mParam->Ntaxa, mParam->Nstate);
}

void recoverOriginalData(Run& run, const Alignment& data, int ns, int nt, int sta) {
  run.ntaxa = nt;
  run.nsite = ns;
  run.nState = sta;
  int& ngap = run.ngap;
  Alignment& backupdata = run.backupdata;
  std::vector<int>& gaptaxa = run.gaptaxa;
  std::vector<int>& gapsite = run.gapsite;
  ngap = 0;
  // Sized on the first call only, so a later call must bring an alignment of the same dimensions.
  if (backupdata.empty()) backupdata.assign(nt, std::vector<int>(ns));
  for (int i = 0; i < nt; i++) {
    for (int j = 0; j < ns; j++) {
      backupdata[i][j] = data[i][j];
      if (data[i][j] == -1) ngap++;
    }
  }
  // Filled once, so a second call does not list the cells twice. ngap must equal the length of
  // both lists because simulateData walks them up to ngap. Rows {1,-1} and {-1,2} give ngap 2,
  // gaptaxa {0,1} and gapsite {1,0}.
  if (gaptaxa.empty() && gapsite.empty()) {
    for (int i = 0; i < nt; i++) {
      for (int j = 0; j < ns; j++) {
        if (data[i][j] != -1) continue;
        gaptaxa.push_back(i);
        gapsite.push_back(j);
      }
    }
  }
  run.dataIsRecovered = Yes;
}

// The replicates that the options ask for must exist in the chain and be
// numbered within an int; checked before the first replicate is written.
void RequireReplicatesWithinTheChain(const Run& run) {
  const options& opt = run.opt;
  const int size = run.size;
  if (opt.burnin >= size)
    Fatal("ERROR: the burn-in " + std::to_string(opt.burnin) + " leaves no sample of the " + std::to_string(size) +
          " in " + opt.chainname + ".chain\n");
  // Integer division matches the counter in simulateData, which drops an incomplete last group: 20
  // samples with burn-in 10, doeach 4 and dotimes 3 give 2 * 3 = 6. The product is widened first
  // because it can exceed an int.
  const long long replicates = static_cast<long long>((size - opt.burnin) / opt.doeach) * opt.dotimes;
  if (replicates > INT_MAX)
    Fatal("ERROR: " + std::to_string(replicates) + " replicates asked (--each " + std::to_string(opt.doeach) +
          ", --times " + std::to_string(opt.dotimes) + "), more than the " + std::to_string(INT_MAX) +
          " that can be numbered\n");
}

void simulateData(Run& run) {
  const options& opt = run.opt;
  std::unique_ptr<MCParameters>& mParam = run.mParam;
  const Alignment& backupdata = run.backupdata;
  const int& ngap = run.ngap;  // counted when the chain is read below
  const std::vector<int>& gaptaxa = run.gaptaxa;
  const std::vector<int>& gapsite = run.gapsite;
  int& nbsimu = run.nbsimu;
  nbsimu = 0;
  if (!mParam) initMparam(run);
  RequireReplicatesWithinTheChain(run);
  // Built on the raw pointer, so mParam must stay in place while state is in use.
  Quorvane state(mParam.get());
  const std::string sampleFile = opt.chainname + ".chain";
  if (files::ExistsButNotRegular(sampleFile)) Fatal("ERROR: " + sampleFile + " is not a regular file\n");
  icstream is(opt.chainname, "chain");
  if (!is.is_open()) Fatal("non existing file : " + sampleFile + "\n");
  state.RecordFileName = sampleFile;
  int counter = 0;
  for (int i = 0; i < run.size; i++) {
    is >> state;
    // Burn-in samples are still read, since the stream has to pass over them to reach the later
    // ones.
    if (i < opt.burnin) continue;
    // Keeps the last sample of each group of doeach: with burn-in 10 and doeach 5, samples 14 and
    // 19 (from 0) are used.
    if (++counter != opt.doeach) continue;
    counter = 0;
    for (int t = 0; t < opt.dotimes; t++) {
      // Every replicate is drawn given the observed alignment: the draws of the
      // posterior switches read it, and the previous replicate is not data.
      mParam->Data = backupdata;
      double** nodes = state.simulateData(opt.doPriorCAT, opt.doPriorRate, opt.doPriorState);
      state.deleteMornavalNodeBuffer(nodes);
      // Gives the replicate the missing cells of the original, which GETmaxDiffToEmpD counts on
      // when it divides by the known cells.
      for (int j = 0; j < ngap; j++) mParam->Data[gaptaxa[j]][gapsite[j]] = -1;
      // Numbers run on from 0 across samples and repeats, as the test step expects when it looks
      // the files up.
      mParam->DataFileSpec = opt.chainname + "SIM_" + std::to_string(nbsimu) + ".nex";
      state.writeDataKestrin();
      nbsimu++;
    }
  }
  is >> CLOSE;
}

}  // namespace ostrel
