// Creating and reopening the chain file set, and the stop flag.

#include "Chain.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "ChainLock.h"
#include "ChainPartials.h"
#include "ChainFileWrites.h"
#include "DurableFile.h"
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
const char* const RunningFlag = "1\t\n";
const char* const StoppedFlag = "0\t";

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
  KeepChainPartials(*mParam);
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
  RaiseRunningFlag();
  Quorvane* current = mParam->GetCurrentState();
  if (current->IsInitPruningWithPartial == Yes && current->withPartialBranchBuf.empty()) {
    current->SetWithPartialBUFFER();
  }
  KeepChainPartials(*mParam);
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
  RaiseRunningFlag();
  KeepChainPartials(*mParam);
  mParam->Update();
}

Chain::Chain(MCParameters* param, std::string Name)
    : ChainName(Name), mParam(param), IsScripted(No) {
  TakeLock();
  mParam->ChainName = Name;
  KeepChainPartials(*mParam);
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
  // A process killed while it rewrote a file leaves its temporary copy. The stop
  // flag's temporaries are left alone: the launcher writes the flag without the
  // chain's lock, and its copy may be in flight right now.
  for (const char* extension : {"param", "size", "current", "chain", "thermo"})
    files::RemoveLeftTemporaries(File(extension));
  CutBackToCount(*mParam, ChainName);
  // The progress file is rewritten from the counts of the parameter record.
  if (FileSize(File("size")) >= 0) WriteProgressFile();
}

// Every file is written to a fresh temporary file first and renamed into place
// only once all are whole, the sample file last: whatever stops this half way,
// the directory never holds a sample file without its parameter record and
// stop flag, so a launcher takes the chain for absent until everything is in
// place. An existing chain is never replaced.
void Chain::MakeFiles() {
  const std::string chainFile = File("chain");
  const bool switched = mParam->MSMode != None;
  for (const std::string& file : {chainFile, File("param")}) {
    if (FileSize(file) >= 0 || files::WhyNotReplaceable(file, {}) != "")
      Fatal("error : " + file + " already exists; chain " + ChainName + " is not created\n");
  }

  std::vector<std::unique_ptr<files::DurableFile>> made;
  auto prepare = [&](const std::string& target, const std::function<bool(std::streambuf*)>& write) {
    made.push_back(std::make_unique<files::DurableFile>(target));
    files::DurableFile& file = *made.back();
    if (!file.Problem().empty() || !write(file.Buffer())) {
      const std::string why = file.Problem().empty() ? "the write failed" : file.Problem();
      Fatal("error : cannot write " + target + ": " + why + "; chain " + ChainName + " is not created\n");
    }
  };
  auto record = [](auto& value) {
    return [&value](std::streambuf* buffer) {
      ocstream os(buffer);
      os << value;
      os.close();
      return !os.fail();
    };
  };
  auto text = [](const std::string& content) {
    return [content](std::streambuf* buffer) {
      std::ostream os(buffer);
      os << content;
      return !os.fail();
    };
  };

  prepare(File("run"), text(MadeFlag));
  if (switched) {
    prepare(File("thermo"), text(""));
    prepare(chainFile, text(""));
  } else {
    prepare(chainFile, record(*mParam->GetCurrentState()));
    mParam->HowManySaved++;  // the first record is the first saved sample
  }
  // The parameter record is written after the count above has grown; it is
  // renamed before the sample file, which comes last.
  prepare(File("param"), record(*mParam));
  std::swap(made[made.size() - 2], made.back());
  for (auto& file : made) {
    if (!file->Commit())
      Fatal("error : cannot write " + file->Target() + ": " + file->Problem() + "; chain " + ChainName +
            " is not created\n");
  }
}

int Chain::RunningStatus() {
  itstream is(ChainName, "run");
  int flag = 0;
  is >> flag;
  is.close();
  return flag;
}

int Chain::Start() {
  RaiseRunningFlag();
  return Run();
}

std::string Chain::StopFlagText() const {
  std::ifstream in(File("run"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 0 in any other form than the two this class writes itself: the launcher's
// "0\n", or a user's own. Telling it apart from the 0 of a made or stopped
// chain is what keeps a stop written before the runner got going.
bool Chain::StopRequested() const {
  const std::string text = StopFlagText();
  int flag = 1;
  std::istringstream words(text);
  if (!(words >> flag) || flag != 0) return false;
  return text != MadeFlag && text != StoppedFlag;
}

// The launcher raises the flag before it starts the runner, so a runner it
// started finds 1 here, or the 0 of a stop that came since: neither is
// overwritten. Only a runner started by hand on a made or stopped chain
// raises the flag itself.
void Chain::RaiseRunningFlag() {
  int flag = 0;
  std::istringstream(StopFlagText()) >> flag;
  if (flag == 1 || StopRequested()) return;
  WriteStopFlag(RunningFlag);
}

void Chain::StopChain() {
  WriteStopFlag(StoppedFlag);
}

void Chain::WriteStopFlag(const std::string& text) {
  RewriteTextAtomically(File("run"), text);
}

void Chain::WriteParameterRecord() {
  RewriteAtomically(File("param"), [this](std::streambuf* file) {
    ocstream os(file);
    os << *mParam;
    os.close();
    return !os.fail();
  });
}
