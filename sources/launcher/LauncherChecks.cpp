#include "LauncherChecks.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "ChainFiles.h"
#include "Constants.h"
#include "Fatal.h"
#include "Kestrin.h"
#include "LauncherOptions.h"

std::vector<std::vector<double>> empprofiles;
int Nstate = 0;
std::string alphabet;
std::string topologyTree;

namespace {

void builtInProfiles(const double (*table)[20], int rows) {
  empprofiles.assign(rows, std::vector<double>(20));
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < 20; j++) empprofiles[i][j] = table[i][j];
  }
}

// Words of a profile line, up to the word "null".
int countProfileWords(const std::string& line) {
  std::istringstream words(line);
  int count = 0;
  for (std::string w; words >> w && w != "null";) count++;
  return count;
}

// The file a name leads to, so that a rewrite through a symbolic link changes the
// file and keeps the link.
std::string resolvedPath(const std::string& name) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : name;
}

// Writes the corrected alignment beside the original, backs the original up and
// only then renames the corrected file over it; any failure leaves the original.
void rewriteAlignment(Kestrin& alignment, const std::string& data) {
  if (!CopyFileChecked(data, data + "BK")) {
    Fatal("ERROR in dravel: cannot back up " + data + " to " + data + "BK, the alignment is left unchanged\n");
  }
  // The corrected alignment replaces the original durably (fresh temporary, rename).
  alignment.opt.hasOutput = true;
  alignment.opt.outputname = resolvedPath(data);
  if (!alignment.writeNexus(alphabet)) {
    Fatal("ERROR in dravel: cannot write the corrected alignment " + data + ", it is left unchanged\n");
  }
}

// Reads one profile value; a word that is not a frequency ends the run.
double readProfileValue(std::istream& in, const std::string& file, int row) {
  std::string word;
  if (!(in >> word)) {
    Fatal("ERROR in check_profiles(): profile file " + file + " ends inside profile " + std::to_string(row) + "\n");
  }
  char* end = nullptr;
  double value = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || !std::isfinite(value) || value < 0) {
    Fatal("ERROR in check_profiles(): profile " + std::to_string(row) + " of file " + file + " holds \"" + word +
          "\", which is not a frequency\n");
  }
  return value;
}

}  // namespace

int check_runing_chain(const std::string& chain) {
  bool locked = ChainLockHeld(chain);
  std::string content;
  ReadOutcome run = ReadRegularFile(chain + ".run", content);
  if (run != ReadOutcome::Read && !locked) {
    if (run == ReadOutcome::Failed) {
      // A flag that exists but cannot be read may say 1: better refuse than overwrite.
      Fatal("ERROR in dravel: cannot read " + chain + ".run, the state of chain " + chain + " is unknown\n");
    }
    if (opt.doverbose) std::cerr << chain << "\t does not exist\n";
    return 0;
  }
  int flag = 0;
  std::istringstream words(content);
  if (!(words >> flag)) flag = 0;
  // The runner holds the lock for its whole run: a flag of 1 beside a lock
  // file that nobody holds was left by a runner that was killed.
  const bool stale = flag == 1 && !locked && ::access((chain + ".lock").c_str(), F_OK) == 0;
  if ((flag == 1 && !stale) || locked) {
    if (opt.doverbose) std::cerr << chain << "\t is runing\n";
    return 1;
  }
  return 0;
}

int check_existing_chain(const std::string& chain) {
  auto present = [](const std::string& file) {
    std::string content;
    if (ReadRegularFile(file, content) != ReadOutcome::Read) return false;
    std::istringstream in(content);
    std::string word;
    in >> word;
    return !in.eof();
  };
  bool exists = present(chain + ".chain");
  bool initPresent = present("init_" + chain);
  if (opt.doverbose) {
    std::cerr << chain << ".chain" << (exists ? "\t already exists\n" : "\t does not exist\n");
    std::cerr << "init_" << chain << (initPresent ? "\t already exists\n" : "\t does not exist\n");
  }
  return exists ? 1 : 0;
}

namespace {

// The places shown of the characters an alignment check refuses; the rest are counted.
const std::size_t kShownPlaces = 10;

// Which characters of the alignment the guessed alphabet refuses, and where: the
// first few places, then how many more.
std::string illegalCellsMessage(const Kestrin& alignment, const std::string& data, const std::string& guess) {
  const std::vector<std::pair<int, int>> cells = alignment.illegalCells(guess);
  const char* what = guess == "fprotein" ? "amino acids" : "nucleotides (A, C, G, T or U)";
  std::string text = "ERROR in dravel: the alignment " + data + " holds " + std::to_string(cells.size()) +
                     " character(s) that are neither " + what + " nor gaps:";
  for (std::size_t k = 0; k < cells.size() && k < kShownPlaces; k++) {
    const int taxon = cells[k].first, site = cells[k].second;
    text += std::string(k == 0 ? " " : ", ") + "'" + alignment.importdata[taxon][site] + "' (taxon " +
            alignment.importSpName[taxon] + ", site " + std::to_string(site + 1) + ")";
  }
  if (cells.size() > kShownPlaces) text += " and " + std::to_string(cells.size() - kShownPlaces) + " more";
  return text + "; option -w replaces them with gaps\n";
}

}  // namespace

int check_datafile(const std::string& data) {
  if (opt.doverbose) std::cout << "checking datafile\n";
  Kestrin alignment;
  alignment.opt.filename = data;
  // The correction log is gathered here and replaces "<data>.logfile" whole.
  std::ostringstream log;
  const std::string logName = data + ".logfile";
  auto saveLog = [&]() {
    if (opt.doverbose && !WriteFileAtomically(logName, log.str())) {
      Fatal("ERROR in dravel: cannot write the correction log " + logName + "\n");
    }
  };
  if (opt.doverbose) {
    alignment.opt.doVerbose = true;
    alignment.log_os = &log;
  }
  alignment.readNexus(data);
  // A fixed starting tree must name exactly these taxa; checked before anything is written.
  if (opt.hastopo) check_topology_taxa(topologyTree, alignment.importSpName);
  alphabet = alignment.getAlphabet(alignment.importdata, alignment.importNbSp, alignment.importNbSite);

  bool clean = alphabet == "dna" || alphabet == "rna" || alphabet == "protein";
  if (!clean) {
    if (!opt.remove && alphabet != "error") std::cerr << illegalCellsMessage(alignment, data, alphabet);
    if (!opt.remove) {
      if (opt.doverbose) {
        std::cerr << "ERROR in check_datafile, found illegal caracters, can not process properly\n"
                  << "replace illegal caracters with GAP using option ./dravel -w,\n exiting\n";
        FatalExit();
      }
      return 0;
    }
    if (alphabet == "error") {
      // No alphabet fits: a rewrite could only label the matrix "error", which no
      // chain can read, so the user's file is left as it is.
      std::cerr << "ERROR in check_datafile, no alphabet fits the characters of " << data
                << ", it is left unchanged\n";
      return 0;
    }
    if (alphabet == "fprotein") {
      alignment.checkPROTEIN_Character(alignment.importdata, alignment.importNbSp, alignment.importNbSite);
      alphabet = "protein";
    } else {
      alignment.checkDNA_RNA_Character(alignment.importdata, alignment.importNbSp, alignment.importNbSite);
      alphabet = alphabet == "fdna" ? "dna" : "rna";
    }
    saveLog();
    rewriteAlignment(alignment, data);
    if (opt.doverbose) {
      std::cerr << "Original datafile copied in " << data << "BK\n"
                << "Changes listed in " << data << ".logfile\n";
    }
  } else {
    saveLog();
  }
  if (opt.doverbose) std::cout << "checking datafile DONE\n\n";
  return 1;
}

int check_profiles() {
  const std::string& file = opt.empirical;
  if (opt.doverbose) std::cout << "checking empirical profiles\n";
  if (file == "C20" || file == "C60") {
    if (alphabet != "protein") {
      Fatal("ERROR in check_profiles(): empirical profile C20 and C60 are amino acid frequencies, but data are nuleotids\n");
    }
    Nstate = 20;
    opt.nbcat = file == "C20" ? 20 : 60;
    if (file == "C20") {
      builtInProfiles(profileC20, 20);
    } else {
      builtInProfiles(profileC60, 60);
    }
    return 1;
  }

  // First pass: the shape of the file.
  opt.nbcat = 0;
  std::ifstream shape(file);
  for (std::string line; shape && std::getline(shape, line);) {
    if (line.empty()) continue;
    opt.nbcat++;
    int count = countProfileWords(line);
    if (opt.nbcat == 1) {
      if (count != 20 && count != 4) {
        Fatal("ERROR in check_profiles(): first line of file " + file + " contains " + std::to_string(count) +
              " frequencies, should read 4 nt, or 20 aa\n");
      }
      Nstate = count;
    } else if (count != Nstate) {
      Fatal("ERROR in check_profiles(): at line " + std::to_string(opt.nbcat) + " of file " + file + ", read " +
            std::to_string(count) + " frequencies, should have read " + std::to_string(Nstate) + "\n");
    }
  }
  if (opt.nbcat == 0) Fatal("ERROR in check_profiles(): no or empty empirical profile file " + file + "\n");
  if (Nstate == 4 && alphabet != "dna" && alphabet != "rna") {
    Fatal("ERROR in check_profiles(): empirical profile file " + file + " contains dna frequencies, but data are proteins\n");
  }
  if (Nstate == 20 && alphabet != "protein") {
    Fatal("ERROR in check_profiles(): empirical profile file " + file +
          " contains amino acid frequencies, but data are nuleotids\n");
  }

  // Second pass: the values, row after row whatever the line breaks.
  empprofiles.assign(opt.nbcat, std::vector<double>(Nstate));
  std::ifstream values(file);
  for (int i = 0; i < opt.nbcat; i++) {
    double sum = 0;
    for (int j = 0; j < Nstate; j++) {
      empprofiles[i][j] = readProfileValue(values, file, i);
      sum += empprofiles[i][j];
    }
    if (std::fabs(1 - sum) > 1e-6) {
      std::ostringstream message;
      message << "ERROR in check_profiles(): profile " << i << " not correctly normalized, 1-sum=" << (1 - sum) << "\n";
      Fatal(message.str());
    }
  }
  return 1;
}

std::string insertSpace(const std::string& text) {
  std::string spaced;
  for (char c : text) {
    if (c == ':' || c == '(' || c == ')' || c == ',' || c == ';') {
      spaced += std::string(" ") + c + " ";
    } else {
      spaced += c;
    }
  }
  return spaced;
}

namespace {

// Walks the tokens of one Newick tree; every read token is echoed in verbose mode.
class NewickChecker {
 public:
  NewickChecker(const std::string& tree, bool lengths, bool echo = opt.doverbose) : lengths_(lengths), echo_(echo) {
    std::istringstream words(insertSpace(tree));
    for (std::string w; words >> w;) tokens_.push_back(w);
  }

  bool check() {
    if (!node(true)) return false;
    if (next() != ";") return false;
    if (pos_ < tokens_.size()) {
      if (!lengths_) std::cerr << "\n";
      std::cerr << "ERROR in read tree, there are tokens to be read after reaching end of recursion\n"
                   "should have read \";\" \n";
      return false;
    }
    return ok_;
  }

  // The labels of the leaves, in the order of the tree (after a successful check).
  const std::vector<std::string>& leaves() const { return leaves_; }

 private:
  std::string next() {
    if (pos_ >= tokens_.size()) return "";
    const std::string& token = tokens_[pos_++];
    if (echo_) std::cout << token << " ";
    return token;
  }

  bool isPunctuation(const std::string& t) { return t == ":" || t == "(" || t == ")" || t == "," || t == ";"; }

  bool length() {
    if (next() != ":") return false;
    std::string number = next();
    if (number.empty() || isPunctuation(number)) return false;
    if (std::atof(number.c_str()) == 0) {
      std::cerr << "ERROR while reading phylip tree, branch lenght is 0\n";
      ok_ = false;
    }
    return true;
  }

  // A bracketed pair of subtrees or a label; lengths follow all but the root. The walk
  // recurses once per bracket, so nesting deeper than any tree the chain reads is
  // refused before it can exhaust the stack.
  bool node(bool root, int depth = 0) {
    std::string token = next();
    if (token == "(") {
      if (depth >= kMaxDepth) {
        std::cerr << "ERROR in read tree, brackets nested deeper than " << kMaxDepth << " levels\n";
        return false;
      }
      if (!node(false, depth + 1) || next() != "," || !node(false, depth + 1) || next() != ")") return false;
    } else if (token.empty() || isPunctuation(token)) {
      return false;
    } else {
      leaves_.push_back(token);
    }
    return !lengths_ || root || length();
  }

  static constexpr int kMaxDepth = 10000;  // as deep as the chain's own tree reader goes
  std::vector<std::string> tokens_;
  std::vector<std::string> leaves_;
  size_t pos_ = 0;
  bool lengths_;
  bool echo_;
  bool ok_ = true;
};

bool checkTree(const std::string& tree, bool lengths) {
  bool ok = NewickChecker(tree, lengths).check();
  if (!ok && opt.doverbose) {
    std::cerr << "ERROR in read tree, invalide format,\n"
                 "use only phylip tree with species name or label, and trees with branch lengths\n";
  }
  return ok;
}

}  // namespace

bool readPhylipTree1(const std::string& tree) { return checkTree(tree, true); }

std::string read_topology(const std::string& file) {
  if (KindOfFile(file) == FileKind::Special) {
    Fatal("ERROR in dravel: topology file " + file + " is not a regular file\n");
  }
  std::string content;
  if (ReadRegularFile(file, content) != ReadOutcome::Read) {
    Fatal("ERROR in dravel: cannot read a tree from topology file " + file + "\n");
  }
  // The tree may run over several lines and hold blanks; it ends at its ";".
  std::string tree;
  for (char c : content) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    tree += c;
    if (c == ';') break;
  }
  if (tree.empty()) Fatal("ERROR in dravel: cannot read a tree from topology file " + file + "\n");
  if (tree.back() != ';') Fatal("ERROR in dravel: the tree of topology file " + file + " does not end with \";\"\n");
  NewickChecker checker(tree, tree.find(':') != std::string::npos, false);
  if (!checker.check()) {
    Fatal("ERROR in dravel: topology file " + file + " does not hold a rooted binary Newick tree (" +
          "with branch lengths everywhere or nowhere, none of them 0)\n");
  }
  return tree;
}

void check_topology_taxa(const std::string& tree, const std::vector<std::string>& taxa) {
  NewickChecker checker(tree, tree.find(':') != std::string::npos, false);
  if (!checker.check()) Fatal("ERROR in dravel: the topology is not a valid tree\n");
  std::unordered_map<std::string, int> count;
  for (const std::string& leaf : checker.leaves()) {
    if (++count[leaf] == 2) Fatal("ERROR in dravel: taxon " + leaf + " appears twice in the topology file " + opt.topofile + "\n");
  }
  for (const std::string& taxon : taxa) {
    if (count.erase(taxon) == 0) {
      Fatal("ERROR in dravel: taxon " + taxon + " of " + opt.data + " is missing from the topology file " + opt.topofile + "\n");
    }
  }
  if (!count.empty()) {
    Fatal("ERROR in dravel: the topology file " + opt.topofile + " names " + count.begin()->first +
          ", which is no taxon of " + opt.data + "\n");
  }
}
bool readPhylipTree2(const std::string& tree) { return checkTree(tree, false); }

int check_topo(const std::string& file) {
  if (opt.doverbose) std::cout << "checking phylip topology\n";
  std::ifstream in(file);
  std::string tree;
  in >> tree;
  if (tree.find(':') != std::string::npos) {
    readPhylipTree1(tree);
  } else {
    readPhylipTree2(tree);
  }
  if (opt.doverbose) std::cout << "\nchecking phylip topology DONE\n\n";
  return 1;
}
