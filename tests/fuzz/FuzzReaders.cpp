/*
 * Runs the code that parses outside input, one input at a time, so that a crash or a hang ends a
 * child process and not the caller. A table pairs each reader's name with either a function here
 * or a command line. Callers look a reader up by name, put the input in the working directory
 * under the name "input", and have it run in a forked child whose wait status and standard error
 * come back. Readers that need an alignment expect data.nex there first.
 */
#include "FuzzReaders.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <fstream>
#include <memory>
#include <sstream>

#include "Kestrin.h"
#include "LauncherChecks.h"
#include "LauncherOptions.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "TaxaParameters.h"
#include "Tree.h"
#include "TreeList.h"
#include "mystream.h"

namespace {

// A tree file ("TaxaList" / "Tree" blocks) or bare Newick text, which is then
// matched against a taxon list as a tree given with an alignment is.
void ReadNewick(const std::string&, const std::string& file) {
  std::ifstream is(file);
  std::string first;
  is >> first;
  std::unique_ptr<Tree> tree;
  if (first == "TaxaList" || first == "Tree") {
    tree = std::make_unique<Tree>(file);
  } else {
    // The first stream has already consumed a word, so the bare tree is read from the start
    // through a second one.
    std::ifstream bare(file);
    tree = std::make_unique<Tree>(nullptr);
    tree->ReadFromStream(bare, 1);
    tree->FinishCreation();
    std::string names[] = {"ant", "bee", "cow", "dog", "eel"};
    tree->RegisterWithData(names, 5);
  }
  std::ostringstream os;
  // Written once as read and once after Dichotomise, so the writer runs on both forms of the tree.
  tree->WriteToStream(os, 0, 1, 0, 1, 0);
  tree->Dichotomise();
  tree->WriteToStream(os, 0, 1, 0, 1, 0);
}

void ReadTreeList(const std::string&, const std::string& file) {
  TreeList list(file);
  std::ostringstream os;
  list.WriteToStream(os, 1);
}

void ReadTaxa(const std::string&, const std::string& file) { TaxaParameters taxa(file); }

void ReadAlignment(const std::string& dir, const std::string& file) {
  MCParameters p("fz");
  p.SetPath(dir + "/");
  p.ReadDataFromFile(file);
}

void ReadInitFile(const std::string& dir, const std::string& file) {
  MCParameters p(dir + "/fz");
  p.SetPath(dir + "/");
  p.InitFromFile(file);
}

// The state section alone, on a state built for the alignment data.nex.
void ReadInitState(const std::string& dir, const std::string& file) {
  MCParameters p(dir + "/fz");
  p.SetPath(dir + "/");
  // The alignment is loaded before the state is constructed on these parameters; only then is the
  // input read into it.
  p.ReadDataFromFile("data.nex");
  Quorvane q(&p);
  itstream is(dir + "/" + file);
  is >> q;
}

void ReadParameterRecord(const std::string& dir, const std::string& file) {
  MCParameters p(dir + "/fz");
  p.SetPath(dir + "/");
  icstream is(dir + "/" + file);
  is >> p;
}

void LauncherAlignment(const std::string&, const std::string& file) {
  initopt();
  opt.remove = 1;  // also exercise the correction of illegal characters
  check_datafile(file);
}

void LauncherFasta(const std::string&, const std::string& file) {
  Kestrin k;
  k.opt.filename = file;
  k.readFasta(file);
  k.getAlphabet(k.importdata, k.importNbSp, k.importNbSite);
  k.getConstantSite(50);
  k.getGAPsite(50);
}

void LauncherPhylip(const std::string&, const std::string& file) {
  Kestrin k;
  k.opt.filename = file;
  k.readPhylip(file);
  k.getAlphabet(k.importdata, k.importNbSp, k.importNbSite);
  k.getConstantSite(50);
  k.getGAPsite(50);
}

void LauncherProfiles(const std::string&, const std::string& file) {
  initopt();
  const std::string text = ReadWholeFile(file);
  // The word count of the first line picks the alphabet: 20 words give "protein", and any other
  // count, such as 4 or the 0 of an empty file, gives "dna". Without a newline, find returns npos
  // and substr takes the whole text.
  std::istringstream first(text.substr(0, text.find('\n')));
  int words = 0;
  for (std::string w; first >> w;) words++;
  alphabet = words == 20 ? "protein" : "dna";
  opt.empirical = file;
  check_profiles();
}

void LauncherTopology(const std::string&, const std::string& file) {
  initopt();
  check_topo(file);
}

}  // namespace

const std::vector<FuzzReader>& FuzzReaders() {
  // Built on the first call and kept for the whole run, so pointers to its rows stay valid. A row
  // fills in either the function or the command line; the runner tries the function first.
  static const std::vector<FuzzReader> readers = {
      {"newick", ReadNewick, {}, false},
      {"treelist", ReadTreeList, {}, false},
      {"taxa", ReadTaxa, {}, false},
      {"alignment", ReadAlignment, {}, false},
      {"initfile", ReadInitFile, {}, false},
      {"initstate", ReadInitState, {}, false},
      {"paramrecord", ReadParameterRecord, {}, true},
      {"launcher-nexus", LauncherAlignment, {}, false},
      {"launcher-fasta", LauncherFasta, {}, false},
      {"launcher-phylip", LauncherPhylip, {}, false},
      {"launcher-profiles", LauncherProfiles, {}, false},
      {"launcher-topology", LauncherTopology, {}, false},
      {"kestrin-nexus", {}, {"kestrin", "-f", "{in}", "-F", "Nexus", "-o", "out", "-O", "Phylip"}, false},
      {"kestrin-phylip", {}, {"kestrin", "-f", "{in}", "-F", "Phylip", "-o", "out", "-O", "Nexus", "-A", "protein"}, false},
      {"kestrin-fasta", {}, {"kestrin", "-f", "{in}", "-F", "Fasta", "-o", "out", "-O", "Fasta"}, false},
      {"dravel-data", {}, {"dravel_for_tests", "-o", "-f", "c", "-d", "{in}", "-w"}, false},
      // data.nex holds a "?", which the launcher's check corrects only with -w.
      {"dravel-profiles", {}, {"dravel_for_tests", "-w", "-o", "-f", "c", "-d", "data.nex", "-p", "{in}"}, false},
      {"dravel-topology", {}, {"dravel_for_tests", "-w", "-o", "-f", "c", "-d", "data.nex", "-T", "{in}"}, false},
      {"vantorpseqnt", {}, {"vantorpseqnt", "{in}", "out.ps", "1"}, false},
      {"vantorpseqaa", {}, {"vantorpseqaa", "{in}", "out.ps", "3"}, false},
      {"vantorpnt", {}, {"vantorpnt", "{in}", "out.ps"}, false},
      {"vantorpaa", {}, {"vantorpaa", "{in}", "out.ps"}, false},
  };
  return readers;
}

// Names must match exactly; an unknown one gives null, which the caller has to check before use.
const FuzzReader* FindFuzzReader(const std::string& name) {
  for (const FuzzReader& r : FuzzReaders())
    if (r.name == name) return &r;
  return nullptr;
}

void PrepareFuzzDirectory(const std::string& dir, const std::string& seedData) {
  std::ofstream(dir + "/data.nex", std::ios::binary) << ReadWholeFile(seedData);
}

std::string WriteParameterRecordSeed(const std::string& dir, const std::string& name,
                                     const std::string& initText) {
  // The temporary stream closes at the end of this statement, so the init text is on disk before
  // InitFromFile reads it.
  std::ofstream(dir + "/init_" + name) << initText;
  MCParameters p(dir + "/" + name);
  p.SetPath(dir + "/");
  p.InitFromFile("init_" + name);
  p.HowManySaved = 3;
  const std::string record = name + ".param";
  ocstream os(dir + "/" + record);
  os << p;
  os.close();
  return record;
}

// The launcher's parts name the directory of the suite's programs; the readers start none.
extern const char* const kProgramDirectory;
// A const at namespace scope is local to its file by default; the extern declaration before it
// lets other files link to this one.
const char* const kProgramDirectory = "/nonexistent-program-directory/";

std::string ReadWholeFile(const std::string& file) {
  std::ifstream is(file, std::ios::binary);
  std::ostringstream s;
  s << is.rdbuf();
  return s.str();
}

ChildEnd RunReaderInChild(const FuzzReader& reader, const std::string& dir, unsigned seconds,
                          bool nullInput) {
  const std::string errFile = dir + "/stderr.txt";
  // Text still buffered at the fork would exist in both processes, and the child's copy could end
  // up in its redirected output.
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    // The directory must be an absolute path, because it is used again after this change of
    // directory. Setup failures leave through _exit, which skips the exit handlers inherited from
    // the parent: 3 means no directory, 4 that the program could not be started.
    if (chdir(dir.c_str()) != 0) _exit(3);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    dup2(err, 2);
    dup2(null, 1);
    if (nullInput) dup2(null, 0);
    // A pending alarm survives execv, so the limit covers built programs too. Unless SIGALRM is
    // handled, it kills the child, and the wait status then shows a signal instead of an exit
    // code.
    alarm(seconds);
    if (reader.inProcess) {
      reader.inProcess(dir, "input");
      std::exit(0);
    }
    std::vector<std::string> words = reader.program;
    // The words are a copy, so the shared table keeps its "{in}". No separator is added between
    // the directory and the program name.
    words[0] = std::string(QUORV_BIN) + words[0];
    std::vector<char*> argv;
    for (std::string& w : words) {
      // Replaced before its address is taken, since assigning to a string may move its characters.
      // The argument array points into these strings, so they must not change until execv.
      if (w == "{in}") w = "input";
      argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(4);
  }
  ChildEnd end;
  // Waiting first ensures that the child has finished writing before its error file is read.
  waitpid(pid, &end.wstatus, 0);
  end.err = ReadWholeFile(errFile);
  return end;
}
