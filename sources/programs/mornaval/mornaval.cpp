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
#include "CommandLine.h"
#include "Fatal.h"
#include "Homoplasy.h"
#include "MCParameters.h"
#include "Mappings.h"
#include "MornavalOptions.h"
#include "MornavalRun.h"
#include "ParameterRecord.h"
#include "Quorvane.h"
#include "Random.h"
#include "SafeFiles.h"
#include "StandardOutput.h"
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

void CheckOptions(const options& opt) {
  if (!opt.doQuorv)
    Fatal("ERROR: need a quorvane archive: option --quorvfile or -f fileName\n(please use the "
          "--help option)\n\nexit mornaval\n");
  files::RequireValidChainName(opt.quorvfile);
  const bool anyOutput =
      opt.doAncSeq || opt.doAncEmp || opt.doFullMapp || opt.doDrawFulMapp || opt.doHomoplasie;
  if (!anyOutput) ConfirmRunWithoutOutput();
}

// All the saved samples, or the first -z of them when the chain has that many.
int SamplesToRead(const options& opt, const MCParameters& param) {
  if (opt.dostop == -1) return param.HowManySaved;
  if (param.HowManySaved >= opt.dostop) return opt.dostop;
  std::cerr << "Only " << param.HowManySaved << "available samples, can not perform until sample " << opt.dostop
            << "\n";
  return param.HowManySaved;
}

// The burn-in asked for, or 0 when it would leave no sample.
int BurninKept(int burnin, int samples) {
  if (burnin < samples) return burnin;
  std::cerr << "WARNING: can't perform a burnin of " << burnin << " with " << samples << " sample! set burnin to 0\n";
  return 0;
}

// The mappings are numbered with an int: a count beyond its range is refused.
int MappingCount(const options& opt, int retained) {
  const long long mappingCount = static_cast<long long>(retained / opt.doEach) * opt.doTimes;
  if (mappingCount > INT_MAX)
    Fatal("ERROR: " + std::to_string(retained / opt.doEach) + " mapped samples times " +
          std::to_string(opt.doTimes) + " mappings (--times) make more than " + std::to_string(INT_MAX) +
          " mappings\n");
  return static_cast<int>(mappingCount);
}

// Reads the chain's parameter record, opens its sample file and the outputs
// written while the samples are read, and decides how many samples count.
void OpenRun(Run& run) {
  const options& opt = run.opt;
  { class Random seeder(0); }
  const std::string chainFiles = opt.path + opt.quorvfile;
  run.param = ReadParameterRecord(chainFiles, opt.path);
  run.param->Update();
  run.samples = SamplesToRead(opt, *run.param);

  run.state = std::make_unique<Quorvane>(run.param.get());
  Quorvane& state = *run.state;
  state.RecordFileName = chainFiles + ".chain";
  run.sampleFile = std::make_unique<icstream>(chainFiles, "chain");
  run.chain = opt.quorvfile;
  run.inputs = files::ChainInputs({chainFiles});
  run.counts = std::make_unique<AncestralCounts>(state.Nnode, state.Nsite, state.Nstate);
  run.node = state.newMornavalNodeBuffer();
  const std::string bmapName = "ANC_" + run.chain + ".Bmap";
  if (opt.doFullMapp) {
    run.bmap = files::OpenOutput(bmapName, run.inputs);
    run.bmapTree = files::OpenOutput(bmapName + ".label.tre", run.inputs);
  }
  if (opt.doSimulation == Yes) run.bmapSim = files::OpenOutput("ANC_" + run.chain + ".BmapSim", run.inputs);

  run.burnin = BurninKept(opt.burnin, run.samples);
  const int retained = run.samples - run.burnin;
  // frequencies divide by the number of retained samples
  if (retained == 0) Fatal("ERROR: chain " + opt.quorvfile + " holds no sample to read\n");
  const int mappings = MappingCount(opt, retained);
  if (opt.doHomoplasie) run.homoplasy = std::make_unique<Homoplasy>(opt.groupstring, state.Ntaxa, mappings);
  if (opt.doHomoplasie || opt.doSimulation == Yes) {
    std::vector<int*> rows;
    for (auto& row : state.Data) rows.push_back(row.data());
    run.gapNumber = state.getGAPnumber(rows.data());
    run.gapList = state.getGAPlist(run.gapNumber, rows.data());
  }
}

void SeedDraws() {
  std::cerr << "Initialising Random number generator at " << std::time(nullptr) << "\n";
  struct timeval now;
  gettimeofday(&now, nullptr);
  class Random bySeconds(static_cast<int>(now.tv_usec));
  class Random fixed(1001);
}

// Draws and counts the states of every retained sample; every doEach-th one
// also gets doTimes whole mappings when an output needs them.
void ReadSamples(Run& run) {
  const options& opt = run.opt;
  Quorvane& state = *run.state;
  int n = 0;
  int c = 1;
  for (int i = 0; i < run.samples; i++) {
    *run.sampleFile >> state;
    if (i < run.burnin) continue;
    std::cout << i << "\n";
    std::cout.flush();
    if (opt.doHomoplasie) run.homoplasy->FindClades(state);
    if (i == run.burnin) {
      if (opt.doFullMapp) {
        state.writeBeginBranchFullMap(&run.bmap->Stream());
        state.writePhylipTree(&run.bmapTree->Stream(), 2);
      }
      if (opt.doSimulation == Yes) state.writeBeginBranchFullMap(&run.bmapSim->Stream());
    }
    run.model = ChooseModel(state);
    double** bp = state.newMornavalBPbuffer();
    run.counts->DrawAndCount(run, run.node, bp);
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
}

// Closes the substitution-map files, writes the homoplasy counts and the
// frequencies, and releases the run's buffers.
void Finish(Run& run) {
  const options& opt = run.opt;
  Quorvane& state = *run.state;
  if (opt.doFullMapp) {
    run.bmap->Stream() << "\nEND\n";
    state.writeGAPlistFullMap(&run.bmap->Stream());
    files::CommitOutput(*run.bmap);
    files::CommitOutput(*run.bmapTree);
  }
  if (opt.doSimulation == Yes) {
    run.bmapSim->Stream() << "\nEND\n";
    state.writeGAPlistFullMap(&run.bmapSim->Stream());
    files::CommitOutput(*run.bmapSim);
  }
  std::cerr << "fin lecture\n";
  if (opt.doHomoplasie)
    run.homoplasy->Write(opt.path, opt.quorvfile, HomoplasyKey(opt.doPriorCAT, opt.doPriorRate, opt.doPriorState));
  run.counts->WriteFrequencies(run, run.samples - run.burnin);
  state.deleteMornavalNodeBuffer(run.node);
  state.deleteGAPlist(run.gapList);
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardOutputAtExit();
  options opt{};
  getParam(argc, argv, &opt);
  if (const int status = UsageStatus(opt.doPrintHelp != 0, !opt.refusedOption, printHelp); status >= 0) return status;
  CheckOptions(opt);

  Run run(opt);
  OpenRun(run);
  SeedDraws();
  ReadSamples(run);
  Finish(run);
  return 0;
}
