// Creating and reopening the chain file set, and the stop flag.

#include "Chain.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "ChainLock.h"
#include "DurableFiles.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "ModelSwitchSchedule.h"
#include "Quorvane.h"
#include "SafeFiles.h"
#include "SampleFileEnd.h"
#include "mystream.h"

namespace {

// The stop flag as the text output stream writes the integer: the value, its
// pending separator, and the line end where there is one.
const char* const MadeFlag = "0\t\n";
const char* const ReopenedFlag = "1\t";
const char* const RunningFlag = "1\t\n";

}  // namespace

Chain::Chain(std::string InitFile, std::string Name, std::string inPath, Switch scripted)
    : ChainName(inPath + Name), mParam(nullptr), IsScripted(scripted) {
  TakeLock();
  mParam = new MCParameters(ChainName);
  mParam->SetPath(inPath);
  mParam->ChainName = ChainName;
  try {
    mParam->InitFromFile(InitFile);
  } catch (int) {
    Fatal("error : cannot open the init file " + inPath + InitFile + " of chain " + ChainName +
          "\n");
  }
  RequireFinishingSchedules(*mParam, "cannot be created");
  if (mParam->doCheckBPcd == 1) mParam->openCheckBPcreateDeleteFiles();
  if (mParam->doChrono == 1) mParam->openChronoFiles();
  mParam->Reset();
  mParam->CheckSchedule();  // states made by Reset, for init files without one
  MakeFiles();
  if (mParam->doCheckBPcd == 1) {
    mParam->closeCheckBPcreateDeleteFiles();
    mParam->deleteCheckBPcreateDeleteFiles();
  }
  if (mParam->doChrono == 1) {
    mParam->closeChronoFiles();
    mParam->deleteChronoFiles();
  }
}

Chain::Chain(std::string Name, int /*a*/, std::string inPath, Switch scripted)
    : ChainName(inPath + Name), mParam(nullptr), IsScripted(scripted) {
  TakeLock();
  mParam = new MCParameters(ChainName);
  mParam->SetPath(inPath);
  ReadParameterRecord();
  CutBackToCountedSamples();
  if (mParam->doCheckBPcd == 1) mParam->openCheckBPcreateDeleteFiles();
  if (mParam->doChrono == 1) mParam->openChronoFiles();
  WriteStopFlag(ReopenedFlag);
  Quorvane* current = mParam->GetCurrentState();
  if (current->IsInitPruningWithPartial == Yes && current->withPartialBranchBuf.empty()) {
    current->SetWithPartialBUFFER();
  }
  mParam->Update();
}

Chain::Chain(std::string Name) : ChainName(Name), mParam(nullptr), IsScripted(No) {
  TakeLock();
  mParam = new MCParameters(Name);
  // The alignment named in the record is found beside the chain, as the
  // other constructors find it through their prefix.
  const std::size_t slash = Name.rfind('/');
  if (slash != std::string::npos) mParam->SetPath(Name.substr(0, slash + 1));
  ReadParameterRecord();
  CutBackToCountedSamples();
  WriteStopFlag(ReopenedFlag);
  mParam->Update();
}

Chain::Chain(MCParameters* param, std::string Name)
    : ChainName(Name), mParam(param), IsScripted(No) {
  TakeLock();
  mParam->ChainName = Name;
  MakeFiles();
}

Chain::~Chain() = default;

void Chain::TakeLock() {
  lock = std::make_unique<ChainLock>(ChainName);
}

void Chain::ReadParameterRecord() {
  icstream is(ChainName, "param");
  is >> *mParam;
  is >> CLOSE;
  RequireFinishingSchedules(*mParam, "cannot be run");
}

void Chain::CutBackToCountedSamples() {
  // A process killed while it rewrote a file leaves its temporary copy.
  for (const char* extension : {"param", "run", "size"})
    std::remove(TemporaryBeside(File(extension)).c_str());
  CutBackToCount(*mParam, ChainName);
  // The progress file is rewritten from the counts of the parameter record.
  if (FileSize(File("size")) >= 0) WriteProgressFile();
}

// Every file is written to a temporary copy first; the old sample file is
// removed before any copy is renamed into place and the new one is renamed
// last, so that whatever stops this half way, the directory never holds a
// sample file with a parameter record and a stop flag of another chain: a
// launcher takes the chain for absent until everything is in place.
void Chain::MakeFiles() {
  const std::string chainFile = File("chain");
  const std::string runFile = File("run");
  const std::string paramFile = File("param");
  const std::string thermoFile = File("thermo");
  const bool switched = mParam->MSMode != None;

  std::vector<std::pair<std::string, std::string>> renames;  // temporary, target
  auto prepare = [&](const std::string& target,
                     const std::function<bool(const std::string&)>& write) {
    const std::string temporary = TemporaryBeside(target);
    if (!WriteTemporary(temporary, write)) {
      for (const auto& done : renames) std::remove(done.first.c_str());
      Fatal("error : cannot write " + temporary + " (disk full or no permission?); chain " +
            ChainName + " is not created\n");
    }
    renames.emplace_back(temporary, target);
  };

  if (!switched) {
    prepare(chainFile, [this](const std::string& file) {
      ocstream os(file);
      os << *mParam->GetCurrentState();
      os.close();
      return !os.fail();
    });
    mParam->HowManySaved++;  // the first record is the first saved sample
  }
  prepare(runFile, ContentWriter(MadeFlag));
  prepare(paramFile, [this](const std::string& file) {
    ocstream os(file);
    os << *mParam;
    os.close();
    return !os.fail();
  });
  if (switched) {
    prepare(chainFile, ContentWriter(""));
    prepare(thermoFile, ContentWriter(""));
  }

  if (std::remove(chainFile.c_str()) != 0 && FileSize(chainFile) >= 0) {
    for (const auto& done : renames) std::remove(done.first.c_str());
    Fatal("error : cannot replace " + chainFile + "; chain " + ChainName + " is not created\n");
  }
  // The sample file comes last: its presence is what makes the chain.
  std::stable_partition(
      renames.begin(), renames.end(),
      [&](const std::pair<std::string, std::string>& r) { return r.second != chainFile; });
  for (std::size_t k = 0; k < renames.size(); k++) {
    if (!files::CommitTempFile(renames[k].first, renames[k].second)) {
      for (std::size_t j = k; j < renames.size(); j++) std::remove(renames[j].first.c_str());
      Fatal("error : cannot rename " + renames[k].first + " to " + renames[k].second + "; chain " +
            ChainName + " is not created\n");
    }
  }
  FlushToDisk(DirectoryOf(chainFile));
}

int Chain::RunningStatus() {
  itstream is(ChainName, "run");
  int flag = 0;
  is >> flag;
  is.close();
  return flag;
}

int Chain::Start() {
  WriteStopFlag(RunningFlag);
  return Run();
}

void Chain::WriteStopFlag(const std::string& text) {
  RewriteTextAtomically(File("run"), text);
}

void Chain::WriteParameterRecord() {
  RewriteAtomically(File("param"), [this](const std::string& file) {
    ocstream os(file);
    os << *mParam;
    os.close();
    return !os.fail();
  });
}
