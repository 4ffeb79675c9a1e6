// mornaval: ancestral sequences and substitution histories from a chain's
// samples. For every retained sample it draws the states of every node and
// site and counts them (frequencies and logo inputs at the end); on a schedule
// it samples whole substitution mappings, which go to the substitution-map
// file, to mapping documents and to the homoplasy counts. Meant for chains
// sampled on a fixed topology.

#include <sys/time.h>

#include <climits>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "AncestralCounts.h"
#include "Fatal.h"
#include "Homoplasy.h"
#include "MCParameters.h"
#include "ParameterRecord.h"
#include "Mappings.h"
#include "MornavalOptions.h"
#include "MornavalRun.h"
#include "Quorvane.h"
#include "Random.h"
#include "SafeFiles.h"
#include "mystream.h"

using namespace mornaval;

namespace {

// The state's history form; a Poisson process without the breakpoint model has
// no ancestral sequences here.
MappingForm ChooseModel(const Quorvane& q) {
  const MappingForm form = MappingFormOf(q);
  if (form != MappingForm::Poisson) return form;
  Fatal("ERROR: ancestral sequence only computed under CATBP, BP poisson and matrix\n");
}

// Asks before a run that would write nothing; "n" stops it.
void ConfirmRunWithoutOutput() {
  std::cerr << "WARNING: this will perform no output, you can use --ancEmp or --ancSeq option to "
               "perform outputs (please use the --help option)\n continue (y or n) ?\n";
  std::string answer;
  std::cin >> answer;
  if (answer == "n") {
    std::cerr << "exit mornaval\n";
    std::exit(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  getParam(argc, argv, &opt);
  if (opt.doPrintHelp) {
    printHelp();
    return 0;
  }
  if (!opt.doQuorv)
    Fatal("ERROR: need a quorvane archive: option --quorvfile or -f fileName\n(please use the "
          "--help option)\n\nexit mornaval\n");
  files::RequireValidChainName(opt.quorvfile);
  const bool anyOutput =
      opt.doAncSeq || opt.doAncEmp || opt.doFullMapp || opt.doDrawFulMapp || opt.doHomoplasie;
  if (!anyOutput) ConfirmRunWithoutOutput();
  { class Random seeder(0); }

  const std::string chainFiles = opt.path + opt.quorvfile;
  auto param = ReadParameterRecord(chainFiles, opt.path);
  param->Update();
  int samples = param->HowManySaved;
  if (opt.dostop != -1) {
    if (param->HowManySaved < opt.dostop)
      std::cerr << "Only " << param->HowManySaved << "available samples, can not perform until sample "
                << opt.dostop << "\n";
    else
      samples = opt.dostop;
  }

  Quorvane state(param.get());
  state.RecordFileName = chainFiles + ".chain";
  icstream chain(chainFiles, "chain");
  Run run;
  run.param = param.get();
  run.state = &state;
  run.chain = opt.quorvfile;
  AncestralCounts counts(state.Nnode, state.Nsite, state.Nstate);
  double** node = state.newMornavalNodeBuffer();
  const std::string bmapName = "ANC_" + run.chain + ".Bmap";
  const std::string treeName = bmapName + ".label.tre";
  const std::string simName = "ANC_" + run.chain + ".BmapSim";
  if (opt.doFullMapp) {
    run.bmap.open(bmapName, std::ios::trunc);
    RequireOpen(run.bmap, bmapName);
    run.bmapTree.open(treeName, std::ios::trunc);
    RequireOpen(run.bmapTree, treeName);
  }
  if (opt.doSimulation == Yes) {
    run.bmapSim.open(simName, std::ios::trunc);
    RequireOpen(run.bmapSim, simName);
  }

  int burnin = opt.burnin;
  if (burnin >= samples) {
    std::cerr << "WARNING: can't perform a burnin of " << burnin << " with " << samples
              << " sample! set burnin to 0\n";
    burnin = 0;
  }
  const int retained = samples - burnin;
  // frequencies divide by the number of retained samples
  if (retained == 0) Fatal("ERROR: chain " + opt.quorvfile + " holds no sample to read\n");
  // The mappings are numbered with an int: a count beyond its range is refused.
  const long long mappingCount = static_cast<long long>(retained / opt.doEach) * opt.doTimes;
  if (mappingCount > INT_MAX)
    Fatal("ERROR: " + std::to_string(retained / opt.doEach) + " mapped samples times " +
          std::to_string(opt.doTimes) + " mappings (--times) make more than " + std::to_string(INT_MAX) +
          " mappings\n");
  const int mappings = static_cast<int>(mappingCount);

  std::unique_ptr<Homoplasy> homoplasy;
  if (opt.doHomoplasie) {
    homoplasy = std::make_unique<Homoplasy>(opt.groupstring, state.Ntaxa, mappings);
    run.homoplasy = homoplasy.get();
  }
  if (opt.doHomoplasie || opt.doSimulation == Yes) {
    std::vector<int*> rows;
    for (auto& row : state.Data) rows.push_back(row.data());
    run.gapNumber = state.getGAPnumber(rows.data());
    run.gapList = state.getGAPlist(run.gapNumber, rows.data());
  }

  std::cerr << "Initialising Random number generator at " << std::time(nullptr) << "\n";
  {
    struct timeval now;
    gettimeofday(&now, nullptr);
    class Random bySeconds(static_cast<int>(now.tv_usec));
    class Random fixed(1001);
  }

  int n = 0;
  int c = 1;
  for (int i = 0; i < samples; i++) {
    chain >> state;
    if (i < burnin) continue;
    std::cout << i << "\n";
    std::cout.flush();
    if (opt.doHomoplasie) homoplasy->FindClades(state);
    if (i == burnin) {
      if (opt.doFullMapp) {
        state.writeBeginBranchFullMap(&run.bmap);
        state.writePhylipTree(&run.bmapTree, 2);
      }
      if (opt.doSimulation == Yes) state.writeBeginBranchFullMap(&run.bmapSim);
    }
    run.model = ChooseModel(state);
    double** bp = state.newMornavalBPbuffer();
    counts.DrawAndCount(run, node, bp);
    const bool scheduled = opt.doFullMapp || opt.doDrawFulMapp || opt.doHomoplasie ||
                           (run.model == MappingForm::Matrix && opt.doSimulation == Yes);
    if (scheduled) {
      if (c < opt.doEach) {
        c++;
      } else {
        c = 1;
        for (int k = 0; k < opt.doTimes; k++) SampleMapping(run, ++n);
      }
    }
    state.deleteMornavalBPbuffer(bp);
  }
  if (opt.doFullMapp) {
    run.bmap << "\nEND\n";
    state.writeGAPlistFullMap(&run.bmap);
    CloseChecked(run.bmap, bmapName);
    CloseChecked(run.bmapTree, treeName);
  }
  if (opt.doSimulation == Yes) {
    run.bmapSim << "\nEND\n";
    state.writeGAPlistFullMap(&run.bmapSim);
    CloseChecked(run.bmapSim, simName);
  }
  std::cerr << "fin lecture\n";
  if (opt.doHomoplasie)
    homoplasy->Write(opt.path, opt.quorvfile,
                     HomoplasyKey(opt.doPriorCAT, opt.doPriorRate, opt.doPriorState));
  counts.WriteFrequencies(run, retained);
  state.deleteMornavalNodeBuffer(node);
  state.deleteGAPlist(run.gapList);
  return 0;
}
