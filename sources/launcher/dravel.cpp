// dravel: checks an alignment, writes the init file of a new chain, has the chain
// created by brevold and starts the runner quorvane in the background or through
// the batch queue; also stops, restarts and cleans chains. No shell is involved:
// programs get their arguments as separate words.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ChainFiles.h"
#include "Fatal.h"
#include "InitScript.h"
#include "LauncherChecks.h"
#include "LauncherOptions.h"

namespace {

// Ends the run; what could not be written on standard output makes it a failure.
[[noreturn]] void finish(int status) {
  std::cout.flush();
  if (!std::cout) Fatal("ERROR in dravel: cannot write to standard output\n");
  std::cerr.flush();
  std::exit(status);
}

void cleanChain() {
  RequireValidChainName(opt.cleanname);
  if (opt.doverbose) std::cout << "Cleaning " << opt.cleanname << "\n";
  std::string failures = RemoveMonitoringFiles(opt.cleanname);
  if (!failures.empty()) Fatal("ERROR in dravel: cleaning " + opt.cleanname + ": " + failures);
  finish(0);
}

// A chain that has none of its files here: a wrong name, or the wrong directory.
bool chainFilesPresent(const std::string& name) {
  for (const char* suffix : {".run", ".param", ".chain"}) {
    if (KindOfFile(name + suffix) != FileKind::Absent) return true;
  }
  return false;
}

// The flag raised: by a runner at work, by one that was killed, or by the launcher
// for a runner that has not yet taken the chain's lock. A stop is written in each case.
bool runFlagRaised(const std::string& name) {
  std::string content;
  int flag = 0;
  if (ReadRegularFile(name + ".run", content) == ReadOutcome::Read) std::istringstream(content) >> flag;
  return flag == 1;
}

void stopChain() {
  const std::string& name = opt.stop;
  RequireValidChainName(name);
  RequireRegularChainFiles(name);
  if (opt.doverbose) std::cout << "Stoping chain " << name << "\n";
  std::cout.flush();
  if (!chainFilesPresent(name)) {
    Fatal("ERROR in dravel, non existing chain " + name + " in this directory (no " + name + ".run, " + name +
          ".param or " + name + ".chain). can not stop chain\n");
  }
  const bool running = check_runing_chain(name) != 0;
  if (!running && !runFlagRaised(name)) {
    if (opt.doverbose) {
      std::cerr << "WARNING in dravel, non existing or already stoped chain " << name << ". can not stop chain\n";
    }
    finish(0);
  }
  if (!WriteStopFlag(name)) Fatal("ERROR in dravel: cannot write the stop flag " + name + ".run\n");
  if (opt.doverbose) {
    std::cerr << "Chain will stop in \"time per sample point\" (see " << name
              << ".monitor file).\n Please wait the end of the MCMC sample cycle before restart or overwrite chain\n";
  }
  finish(0);
}

void requireExpPathForQsub() {
  if (opt.doqsub && opt.exppath == "null") {
    Fatal("ERROR in dravel: --qsub option requires to give the path to the current directory, -x exppath\n");
  }
}

// Some qsub front ends (Slurm's Torque wrapper among them) hand the script's
// name to a shell, where a name such as "a;b" would run a command: a chain
// submitted to a queue must be named by words that sh takes literally.
void requireQueueSafeChainName() {
  if (opt.doqsub && ShellWord(opt.qvname) != opt.qvname) {
    Fatal("ERROR in dravel: the chain name " + opt.qvname +
          " holds characters that a batch queue may pass to a shell; with -Q use only letters, digits and ._-+,:\n");
  }
}

// Verbose overwrite of an existing chain asks first; an empty input means yes.
void confirmOverwrite() {
  std::cerr << "WARNING existing chain " << opt.qvname << "\n" << "overwrite ? yes/no\n";
  std::string answer = "yes";
  std::cin >> answer;
  if (answer == "no") {
    std::cerr << "replied no, nothing done.\nexiting\n";
    finish(0);
  }
  if (answer != "yes") Fatal("ERROR in dravel verbose mode, you should have typed yes or no.\nexiting\n");
}

// An input must be a regular file (a pipe could block the run, and is read more than
// once) and none of the files that this run, brevold or the runner write.
void checkInputFile(const std::string& what, const std::string& file) {
  if (KindOfFile(file) == FileKind::Special) Fatal("ERROR in dravel: the " + what + " " + file + " is not a regular file\n");
  std::vector<std::string> written = ChainOwnFiles(opt.qvname);
  if (opt.remove) written.push_back(opt.data + "BK");
  if (opt.doverbose) written.push_back(opt.data + ".logfile");
  for (const std::string& output : written) {
    if (SameFile(file, output)) {
      Fatal("ERROR in dravel: the " + what + " " + file + " is " + output + ", a file that creating chain " +
            opt.qvname + " writes\n");
    }
  }
}

// Everything that could refuse the new chain is checked before a file is touched.
void checkCreationSettings() {
  RequireValidDataFileName(opt.data);
  if (!opt.numberError.empty()) Fatal("ERROR in dravel: " + opt.numberError + "\n");
  checkInputFile("alignment", opt.data);
  if (opt.hastopo) checkInputFile("topology file", opt.topofile);
  if (opt.doEmpirical && opt.empirical != "C20" && opt.empirical != "C60") checkInputFile("profile file", opt.empirical);
  if (opt.hastopo) topologyTree = read_topology(opt.topofile);
}

void createChain(bool exists) {
  checkCreationSettings();
  if (opt.doverbose) {
    std::cerr << "\n\n";
    printopt();
    std::cerr << "\n\n";
    if (exists) confirmOverwrite();
  }
  int dataOK = check_datafile(opt.data);
  empprofiles.clear();
  int profilesOK = 1;
  if (opt.doEmpirical) {
    if (opt.model == "catbp") {
      profilesOK = check_profiles();
    } else {
      std::cerr << "WARNING: use of empirical profiles only with catbp model\n";
    }
  }
  if (!dataOK || !profilesOK) {
    Fatal("ERROR in dravel, problems with either input files\nfor details, run option dravel -v\nexiting\n");
  }
  // A chain that cannot be made leaves none of the files this launch made; what was
  // there before (the files of an overwritten chain) stays.
  std::vector<std::string> madeHere;
  for (const std::string& file : ChainOwnFiles(opt.qvname)) {
    if (KindOfFile(file) == FileKind::Absent) madeHere.push_back(file);
  }
  // brevold never replaces a chain: an overwrite asked for moves the old chain's
  // files aside (its sample file first), puts them back if the new chain cannot be
  // made, and removes them once it is.
  std::vector<std::pair<std::string, std::string>> setAside;
  auto putBack = [&]() {
    for (auto it = setAside.rbegin(); it != setAside.rend(); ++it) ::rename(it->second.c_str(), it->first.c_str());
    setAside.clear();
  };
  auto failed = [&](const std::string& message) {
    RemoveUnlessLocked(opt.qvname, madeHere);
    putBack();
    Fatal(message);
  };
  write_init_script();

  if (exists) {
    for (const char* suffix : {".chain", ".param", ".run", ".thermo", ".size", ".current"}) {
      const std::string file = opt.qvname + suffix;
      if (KindOfFile(file) == FileKind::Absent) continue;
      std::string aside = file + ".overwritten-XXXXXX";
      int fd = ::mkstemp(aside.data());
      if (fd < 0 || ::close(fd) != 0 || ::rename(file.c_str(), aside.c_str()) != 0) {
        if (fd >= 0) ::unlink(aside.c_str());
        failed("ERROR in dravel: cannot move " + file + " of the chain to overwrite aside: " + std::strerror(errno) + "\n");
      }
      setAside.emplace_back(file, aside);
    }
  }
  std::cout.flush();
  std::cerr.flush();
  std::string error;
  int status = RunAndWait(opt.qvpath + "brevold", {"init_" + opt.qvname, opt.qvname}, error);
  if (status != 0) {
    std::string why = status < 0 ? "could not be started (" + error + ")" : "ended with status " + std::to_string(status);
    failed("ERROR in dravel: creating chain " + opt.qvname + " failed, " + opt.qvpath + "brevold " + why +
           "; the chain is not started\n");
  }
  for (const char* suffix : {".param", ".chain", ".run"}) {
    if (KindOfFile(opt.qvname + suffix) != FileKind::Regular) {
      failed("ERROR in dravel: creating chain " + opt.qvname + " failed, " + opt.qvname + suffix +
             " is missing; the chain is not started\n");
    }
  }
  for (const auto& moved : setAside) ::unlink(moved.second.c_str());
}

// The runner is started with the flag already raised (see WriteRunningFlag); when it
// cannot be started, the flag gets back what it held.
void startRunner() {
  std::cout.flush();
  std::cerr.flush();
  std::string error;
  if (opt.doqsub) requireExpPathForQsub();
  const std::string flagFile = opt.qvname + ".run";
  std::string flagBefore;
  if (ReadRegularFile(flagFile, flagBefore) != ReadOutcome::Read) flagBefore = "0\t";
  auto fail = [&](const std::string& message) {
    WriteFileAtomically(flagFile, flagBefore);
    Fatal(message);
  };
  std::string script;
  if (opt.doqsub) {
    script = "q-" + opt.qvname;
    if (!WriteFileAtomically(script, BatchScript(opt.qvpath, opt.exppath, opt.qvname))) {
      Fatal("ERROR in dravel: cannot write the batch script " + script + "\n");
    }
  }
  // nohup is not waited for, so a missing runner is caught here rather than lost.
  const std::string runner = opt.qvpath + "quorvane";
  if (!opt.doqsub && ::access(runner.c_str(), X_OK) != 0) {
    Fatal("ERROR in dravel: cannot start the chain runner " + runner + ": " + std::strerror(errno) + "\n");
  }
  if (!WriteRunningFlag(opt.qvname)) Fatal("ERROR in dravel: cannot write the running flag " + flagFile + "\n");
  if (opt.doqsub) {
    int status = RunAndWait("qsub", {"-cwd", script}, error, true);
    if (status != 0) {
      std::string why = status < 0 ? "could not be started (" + error + ")" : "ended with status " + std::to_string(status);
      fail("ERROR in dravel: submitting " + script + " failed, qsub " + why + "\n");
    }
    return;
  }
  if (!StartInBackground("nohup", {runner, opt.qvname}, error)) {
    fail("ERROR in dravel: cannot start nohup " + runner + ": " + error + "\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  initopt();
  getParam(argc, argv, opt);
  if (opt.badOption) {
    printHelp(std::cerr);
    Fatal("ERROR in dravel: unknown option or missing option argument, see the usage above\n");
  }
  if (opt.doPrintHelp) {
    printHelp(std::cout);
    finish(0);
  }
  if (opt.doclean) cleanChain();
  if (opt.stop != "null") stopChain();
  if (opt.qvname == "null") Fatal("ERROR in dravel: no given chain name (option -f aName)\n");
  RequireValidChainName(opt.qvname);
  requireQueueSafeChainName();
  RequireRegularChainFiles(opt.qvname);
  if (check_runing_chain(opt.qvname)) {
    Fatal("ERROR in dravel: chain " + opt.qvname + " is already runing, please stop it before overwrite or continue\n");
  }
  bool exists = check_existing_chain(opt.qvname);
  bool restartOnly = opt.nboptions == 2 && exists;
  if (!restartOnly) {
    if (opt.data == "null") Fatal("ERROR in dravel: no given datafile (option -d aDatafile.nex)\n");
    if (opt.model != "catbp" && opt.model != "bp") {
      Fatal("ERROR in dravel: unknown model name, say -m catbp or -m bp\n");
    }
    requireExpPathForQsub();
    if (!exists || opt.doforce) createChain(exists);
  }
  startRunner();
  finish(0);
}
