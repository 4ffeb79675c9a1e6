// The main loop of a chain: cycles of schedule passes, each followed by one
// saved sample, until the stop flag holds 0.
//
// Order of the writes of one save, fixed so that a process killed anywhere
// leaves files a restart can continue from: the sample is appended to
// <chain>.chain (checked and flushed), the count grows, the progress file and
// the thermodynamic trace line follow, the model-switch schedule advances,
// and only then is the parameter record that counts the sample rewritten
// (whole, through a temporary copy). What lies after the counted samples is
// cut off when the chain is reopened (SampleFileEnd.h).

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "Chain.h"
#include "ChainFileWrites.h"
#include "DurableFile.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "ModelSwitchSchedule.h"
#include "Quorvane.h"
#include "mystream.h"

namespace {

// A value as the text output stream writes a double: cut toward zero to three
// decimals, six significant digits.
std::string Cut(double value) {
  return CutDoubleText(value);
}

}  // namespace

int Chain::Run() {
  mParam->pruningChrono.Reset();
  mParam->BPcreateChrono.Reset();
  mParam->BPdeleteChrono.Reset();
  mParam->BPAbscisseMoveChrono.Reset();
  mParam->BPstationaryMoveChrono.Reset();

  levelSamples = 0;
  levelBreakpoints = 0;
  if (mParam->loopOverHPmeanNbBP == Yes) {
    const double level =
        BreakpointSteppingStart(mParam->HPmeanNbBPincrement == Yes, mParam->HPmeanNbBPstep);
    mParam->GetCurrentState()->HPmeanNbBP = level;
    mParam->GetNextState()->HPmeanNbBP = level;
    mParam->Update();  // the prior energies depend on the level
    const std::string trace = File("nbBP_forEach_HPmeanNbBP");
    // A trace written line by line through the run: a link or a pipe at its
    // name, or a file of the chain, is refused rather than opened.
    const std::string refusal = files::WhyNotReplaceable(trace, files::ChainInputs({ChainName}));
    if (!refusal.empty()) Fatal("error : cannot open " + trace + " for writing: " + refusal + "\n");
    mParam->os_nbBP_forEach_HPmeanNbBP =
        std::make_unique<std::ofstream>(trace, std::ios::out | std::ios::trunc);
    if (!*mParam->os_nbBP_forEach_HPmeanNbBP)
      Fatal("error : cannot open " + trace + " for writing\n");
  }
  if (IsScripted == Yes) WriteProgressFile();
  mParam->checkBackMove();
  // A chain that already holds all its samples runs no further cycle.
  if (ScheduleComplete()) StopChain();

  while (RunningStatus() != 0) {
    for (int pass = 0; pass < mParam->SaveEvery; pass++) {
      mParam->Move();
      if (mParam->doChrono == 1) mParam->reopenChronoFiles();
      if (mParam->doCheckBPcd == 1) mParam->reopenCheckBPcreateDeleteFiles();
    }
    if (mParam->loopOverHPmeanNbBP == Yes && mParam->HowManySaved >= mParam->HPmeanNbBPburnin) {
      StepBreakpointNumber();
    }
    if (mParam->MSMode == None) {
      SaveNone();
    } else {
      SaveModelSwitch();
    }
  }
  // A stop request that has been followed becomes the loop's own stop, so that
  // the next runner started by hand goes on with the chain.
  if (StopRequested()) StopChain();
  return 1 - RunningStatus();
}

bool Chain::ScheduleComplete() const {
  const MCParameters& p = *mParam;
  if (p.MSMode == None) return p.StopAfter != -1 && p.HowManySaved >= p.StopAfter;
  return SwitchScheduleComplete(SwitchScheduleOf(p), {0, p.BurnInDone}, p.HowManySaved);
}

void Chain::StepBreakpointNumber() {
  Quorvane* current = mParam->GetCurrentState();
  levelSamples++;
  levelBreakpoints += current->nbBP;
  if (levelSamples != mParam->HPmeanNbBPdecrementEach) return;

  std::ofstream* trace = mParam->os_nbBP_forEach_HPmeanNbBP.get();
  if (trace) {
    *trace << current->HPmeanNbBP << " "
           << static_cast<double>(levelBreakpoints) / mParam->HPmeanNbBPdecrementEach << "\n";
    trace->flush();
    if (!*trace) Fatal("error : cannot write " + File("nbBP_forEach_HPmeanNbBP") + "\n");
  }
  levelSamples = 0;
  levelBreakpoints = 0;
  bool finished = false;
  const double level = BreakpointSteppingNext(
      mParam->HPmeanNbBPincrement == Yes, mParam->HPmeanNbBPstep, current->HPmeanNbBP, finished);
  current->HPmeanNbBP = level;
  mParam->GetNextState()->HPmeanNbBP = level;
  mParam->Update();  // the prior energies depend on the level
  if (finished) {
    std::cerr << "run finish, quit\n";
    StopChain();
    mParam->os_nbBP_forEach_HPmeanNbBP.reset();
  }
}

void Chain::AppendSample() {
  const std::string file = File("chain");
  AppendChecked(file, [this, &file] {
    ocstream os(file, APPEND);
    os << *mParam->GetNextState();
    os.close();
    return !os.fail();
  });
}

void Chain::SaveNone() {
  AppendSample();
  mParam->HowManySaved++;
  if (IsScripted == Yes) WriteProgressFile();
  if (AfterSampleAppended) AfterSampleAppended();
  WriteParameterRecord();
  if (ScheduleComplete()) StopChain();
}

void Chain::SaveModelSwitch() {
  AppendSample();
  mParam->HowManySaved++;
  if (IsScripted == Yes) WriteProgressFile();
  AppendThermoLine();
  AdvanceModelSwitch();
  if (AfterSampleAppended) AfterSampleAppended();
  WriteParameterRecord();
}

void Chain::AppendThermoLine() {
  MCParameters& p = *mParam;
  Quorvane* next = p.GetNextState();
  std::string line;
  // The likelihood energy of the working state with the switched weight at w.
  auto energyAt = [&](double& weight, double w) {
    weight = w;
    next->UpdateLogProbs();
    return next->logSampling();
  };
  switch (p.MSMode) {
    case Thermo:
      std::cerr << "quasi static thermo not yet available\n";
      std::cerr.flush();
      line = Cut(next->Beta) + "\t\t" + Cut(next->logSampling()) + "\t\n";
      break;
    case RAS:
      line = Cut(p.RASModelSwitch) + "\t\t" + Cut(next->logSamplingRAS()) + "\t\t" +
             Cut(next->logSamplingUNI()) + "\t\n";
      break;
    case SUB:
      line = Cut(p.SUBModelSwitch) + "\t\t" + Cut(next->logSamplingMode()) + "\t\t" +
             Cut(next->logSamplingRef()) + "\t\n";
      break;
    case BPI:
    case TOPO: {
      double& weight = p.MSMode == BPI ? p.BPIModelSwitch : p.TOPOModelSwitch;
      const double w = weight;
      const double first = energyAt(weight, p.MSMode == BPI ? 1 : 0);
      const double second = energyAt(weight, p.MSMode == BPI ? 0 : 1);
      energyAt(weight, w);
      // The closing TAB begins the next line.
      line = Cut(w) + "\t\t" + Cut(first) + "\t\t\t" + Cut(second) + "\t\n\t";
      break;
    }
    case None:
      break;
  }
  const std::string file = File("thermo");
  AppendChecked(file, [&file, &line] {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << line;
    out.close();
    return !out.fail();
  });
}

void Chain::AdvanceModelSwitch() {
  MCParameters& p = *mParam;
  SwitchPosition position{SwitchedWeight(p), p.BurnInDone};
  const SwitchStep step = AdvanceSwitchSchedule(SwitchScheduleOf(p), position, p.HowManySaved);
  if (step.missedBurnIn) {
    std::cerr << "error in thermodynamic integration : did not catch when mParam->HowManySaved == "
                 "BurnIn\n";
    std::cerr.flush();
    throw std::runtime_error("model-switch burn-in passed unnoticed");
  }
  SwitchedWeight(p) = position.weight;
  p.BurnInDone = position.phase;
  if (step.update) p.Update();
  if (step.stop) StopChain();
}

void Chain::WriteProgressFile() {
  double total = 0;
  for (int k = 0; k < mParam->MoveTypeNumber; k++) total += mParam->TimeArray[k];
  const long long minutesAll = static_cast<long long>(std::trunc(total / 60));
  const long long hoursAll = minutesAll / 60;
  const long long minutes = minutesAll - 60 * hoursAll;
  const long long days = hoursAll / 24;
  const long long hours = hoursAll - 24 * days;
  const std::string text = "size " + std::to_string(mParam->HowManySaved) + "\nminutes " +
                           std::to_string(minutes) + "\nhours " + std::to_string(hours) +
                           "\ndays " + std::to_string(days) + "\n";
  RewriteTextAtomically(File("size"), text);
}
