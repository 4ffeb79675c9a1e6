#ifndef CHAIN_H
#define CHAIN_H

// One chain: a name (directory prefix and chain name joined) tied to its run
// parameters. Chain is the only place that creates the chain file set,
// reopens it, reads and writes the stop flag and runs the main loop.
//
// Where the pieces live:
//   Chain.cpp               constructors, MakeFiles, RunningStatus, Start
//   ChainRun.cpp            the main loop, the per-cycle saves and the text
//                           files of a cycle (.thermo, .size, breakpoint-mean trace)
//   ProgramSeed.*           how the runner and brevold seed the generator
//   ChainLock.*             the exclusive flock on <chain>.lock
//   ChainFileWrites.*       durable rewrites, checked and flushed appends, cuts
//   SampleFileEnd.*         where the counted samples end; cutting back after a crash
//   ModelSwitchSchedule.*   the model-switch and breakpoint-number schedules
//
// Files of a chain (<chain> = ChainName):
//   <chain>.param  parameter record; rewritten whole (temporary file + rename)
//                  after every save, so a reader sees the old or the new one
//   <chain>.chain  HowManySaved state records, each followed by 0xFF; a record
//                  is appended, checked and flushed before the count grows
//   <chain>.run    stop flag: "0\t\n" made, "1\t\n" running, "0\t" stopped by
//                  the loop; any other 0 ("0\n" from the launcher) is a stop
//                  request, which no runner overwrites; rewritten whole
//   <chain>.thermo one line per save in a model-switch mode
//   <chain>.size   progress (size, minutes, hours, days) when scripted
//   <chain>.lock   held (flock, exclusive) by the process working on the chain

#include <functional>
#include <memory>
#include <string>

#include "QuorvStream.h"

class MCParameters;
class ChainLock;

class Chain {
 public:
  std::string ChainName;
  MCParameters* mParam;  // not freed here: the program that uses the chain frees it
  Switch IsScripted;

  // New chain from an init file (the work of brevold).
  Chain(std::string InitFile, std::string Name, std::string inPath, Switch scripted);
  // Continue an existing chain (the runner); `a` is not used.
  Chain(std::string Name, int a, std::string inPath, Switch scripted);
  // Reopen an existing chain whose name already holds its directory prefix.
  explicit Chain(std::string Name);
  // A chain file set for run parameters built elsewhere.
  Chain(MCParameters* param, std::string Name);
  ~Chain();

  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  void MakeFiles();
  int RunningStatus();
  int Start();
  int Run();
  MCParameters* GetParameters() { return mParam; }

  // Called after a sample has been appended to <chain>.chain and before the
  // parameter record that counts it is rewritten. Tests use it to stop the
  // process at the one moment where the two files disagree.
  std::function<void()> AfterSampleAppended;

 private:
  std::unique_ptr<ChainLock> lock;

  std::string File(const std::string& extension) const { return ChainName + "." + extension; }
  void TakeLock();
  void ReadParameterRecord();
  void CutBackToCountedSamples();
  void WriteStopFlag(const std::string& text);
  std::string StopFlagText() const;
  bool StopRequested() const;
  void RaiseRunningFlag();
  void WriteParameterRecord();
  void WriteProgressFile();
  void AppendSample();
  void AppendThermoLine();
  void SaveNone();
  void SaveModelSwitch();
  void AdvanceModelSwitch();
  bool ScheduleComplete() const;
  void StopChain();
  // The breakpoint-number stepping: the samples at the current level and the
  // sum of their breakpoint counts.
  int levelSamples = 0;
  int levelBreakpoints = 0;
  void StepBreakpointNumber();
};

#endif
