// The state section of an init file: keywords that give initial values of the
// state, or the way a value is to be initialised, and a few switches.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "Constants.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "mystream.h"
#include "mystring.h"

namespace {
// The file whose state section is being read: every refusal begins with it.
std::string sectionFile;

// Gives the prefix of a message, such as "name: ", or nothing while no file name has been
// recorded.
std::string InFile() { return sectionFile.empty() ? std::string() : sectionFile + ": "; }

// A keyword reader that cannot go on: its message, then the common line.
[[noreturn]] void InitStateFailure(const std::string& message) {
  // The common line is appended directly, so a message has to end with its own newline. An empty
  // message leaves just the file name and the common line.
  Fatal(InFile() + message + "cannot read quorvane init state\n");
}

// Looks at the next character without using it up, so that the reader can then extract either a
// whole number or a whole word. It is how the readers below tell a list of values from the name of
// a mode.
bool DigitNext(itstream& is) { return IsDigit(is.SkipSeparators()) != 0; }

// The value of a number written as one word; the whole word must be a number.
double WordValue(const std::string& word, const std::string& keyword) {
  // strtod signals its troubles in different ways, and each needs its own test. No conversion
  // leaves end at begin, as for "abc". Trailing characters leave end before the terminator, as for
  // "1.5x". Overflow, as for "1e999", shows in errno, which is cleared first because strtod never
  // resets it. The words "inf" and "nan" convert without complaint and are caught by isfinite.
  const char* begin = word.c_str();
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
    InitStateFailure("error : " + keyword + " : \"" + word + "\" is not a number\n");
  return value;
}

// For values inside a list, extracted straight from the stream. WordValue serves the keywords
// whose first word has already been taken to see whether it is a number or a mode.
double ReadDouble(itstream& is, const std::string& keyword) {
  double value = 0;
  is >> value;
  if (is.fail() || !std::isfinite(value)) InitStateFailure("error : " + keyword + " : a number was expected\n");
  return value;
}

int ReadInt(itstream& is, const std::string& keyword) {
  int value = 0;
  is >> value;
  if (is.fail()) InitStateFailure("error : " + keyword + " : a whole number was expected\n");
  return value;
}

// With low = 0, strict refuses 0 itself and the other form accepts it. The test asks for what is
// allowed and not for what is wrong, so a NaN, which fails every comparison, is refused too.
void RequireAtLeast(double value, double low, bool strict, const std::string& keyword) {
  if (strict ? value > low : value >= low) return;
  std::ostringstream message;
  message << "error : " << keyword << " : " << value << " is refused (it must be " << (strict ? "above " : "at least ")
          << low << ")\n";
  InitStateFailure(message.str());
}

// The bound itself is accepted.
void RequireAtMost(double value, double high, const std::string& keyword) {
  if (value <= high) return;
  std::ostringstream message;
  message << "error : " << keyword << " : " << value << " is refused (it must be at most " << high << ")\n";
  InitStateFailure(message.str());
}
}  // namespace

namespace {
// Declared ahead because operator>> uses it before its definition further down.
void ReadKeyword(itstream& is, Quorvane& state, const std::string& word);
}  // namespace

// Reading comes first: it sets the IsInit flags and the modes from which Initialise decides which
// parts still need a value.
void Quorvane::InitFromStream(itstream& is) {
  is >> *this;
  Initialise();
}

// Reads keyword after keyword until the word "//" or the end of the stream. Keywords may come in
// nearly free order, but ModeStationaries and ModeAffiliations use the current Nmode and so must
// follow it. What stands after "//" is left in the stream for the caller.
itstream& operator>>(itstream& is, Quorvane& state) {
  // Kept at file level because the failure helpers get no stream from which to take the name.
  sectionFile = is.FileName();
  while (!is.eof()) {
    std::string word;
    is >> word;
    if (word == "//") break;
    try {
      ReadKeyword(is, state, word);
    } catch (...) {
      // whatever a keyword reader could not cope with ends the section the same way
      InitStateFailure("");
    }
  }
  return is;
}

namespace {
// The match is exact, including case. A word that is not a keyword ends the run, so a value left
// over by one reader shows up here as an unknown word.
void ReadKeyword(itstream& is, Quorvane& state, const std::string& word) {
  if (word == "Tree")
    state.ReadTree(is);
  else if (word == "Tree2")
    state.ReadTree2(is);
  else if (word == "BPnumber")
    state.ReadNbBP(is);
  else if (word == "BPstationaries")
    state.ReadBPstationaries(is);
  else if (word == "BPhyperParamVector")
    state.ReadBPhyperParamVector(is);
  else if (word == "BPhyperParamConcentration")
    state.ReadBPhyperParamConcentration(is);
  else if (word == "BPModeBeta")
    state.ReadBPModeBeta(is);
  else if (word == "HPmeanNbBP")
    state.ReadHPmeanBP(is);
  else if (word == "BPbeforeRoot")
    state.ReadBPbeforeRoot(is);
  else if (word == "BPratioGC") {
    // ReadBPratioGC has the last word on this flag: it sets it back to No when the mode is not one
    // it knows.
    state.IsInitBPratioGC = Yes;
    state.ReadBPratioGC(is);
  } else if (word == "withPartial")
    state.IsInitPruningWithPartial = Yes;
  else if (word == "MappSamp")
    state.mParam->doMappSamp = Yes;
  else if (word == "BranchLengths")
    state.ReadBranchLengths(is);
  else if (word == "Rates")
    state.ReadRates(is);
  else if (word == "Gamma")
    state.ReadGamma(is);
  else if (word == "Pconst")
    state.ReadPconst(is);
  else if (word == "MeanLength") {
    // There is no flag for this value. It is stored at once and later scales the lengths drawn in
    // MakeRandomBranchLengths, which is why 0 is refused.
    state.MeanLength = ReadDouble(is, "MeanLength");
    RequireAtLeast(state.MeanLength, 0, true, "MeanLength");
  } else if (word == "RefRR")
    state.ReadRefRR(is);
  else if (word == "RefStationaries")
    state.ReadRefStationaries(is);
  else if (word == "RefStatCenter")
    state.ReadRefStatCenter(is);
  else if (word == "RefStatAlpha")
    state.ReadRefStatAlpha(is);
  else if (word == "ModeRR")
    state.ReadModeRR(is);
  else if (word == "ModeStationaries")
    state.ReadModeStationaries(is);
  else if (word == "ModeStatCenter")
    state.ReadModeStatCenter(is);
  else if (word == "ModeStatAlpha")
    state.ReadModeStatAlpha(is);
  else if (word == "ModeAffiliations")
    state.ReadModeAffiliations(is);
  else if (word == "Alpha")
    state.ReadAlpha(is);
  else if (word == "Nmode")
    state.ReadNmode(is);
  else
    Fatal(InFile() + "error : does not recognise : " + word + "\n");
}
}  // namespace

// An opening parenthesis announces a tree in Newick form; otherwise the single word accepted is
// Random. That word is merely noted in InitTree, and the drawing waits for Initialise.
void Quorvane::ReadTree(itstream& is) {
  if (is.SkipSeparators() == '(') {
    ReadPhylipFromStream(is);
    for (int j = 0; j < Nnode; j++) {
      const double length = tree[j].branchLength;
      if (std::isfinite(length) && length >= 0) continue;
      std::ostringstream message;
      message << "error : Tree : node " << j << " has the branch length " << length
              << " (a length is a finite number, at least 0)\n";
      InitStateFailure(message.str());
    }
    IsInitTree = Yes;
    // A tree written without lengths sums to 0 and leaves the flag as it was, so Initialise draws
    // the lengths. A tree whose lengths are all written as 0 is treated in the same way.
    if (GetLength() != 0) IsInitBranchLength = Yes;
    return;
  }
  std::string word;
  is >> word;
  if (word != "Random") InitStateFailure("error : Tree : \"" + word + "\" is neither a tree nor Random\n");
  InitTree = Random;
}

void Quorvane::ReadTree2(itstream& is) {
  if (mParam->MSMode != TOPO) {
    std::cerr << "Warning: Tree2 specified when no Quasistatic defined, no thormodynamique integration will be "
                 "performed.\n";
    std::cerr.flush();
    return;
  }
  // Nothing draws a second tree later: it must be given here, as a tree.
  if (is.SkipSeparators() != '(') {
    std::string word;
    is >> word;
    InitStateFailure("error : Tree2 : \"" + word + "\" is not a tree; the second tree is given in Newick form\n");
  }
  // The second tree must not mark the main tree as given.
  Switch mainTree = IsInitTree;
  Switch mainLengths = IsInitBranchLength;
  // ReadTree writes into the current tree, so the second tree is made current while it is read and
  // is then put back. Its lengths are checked like the first tree's, but Initialise later replaces
  // them with those of the first tree.
  SwapTree();
  ReadTree(is);
  SwapTree();
  IsInitTree = mainTree;
  IsInitBranchLength = mainLengths;
  IsInitTree2 = Yes;
}

void Quorvane::ReadNbBP(itstream& is) {
  std::string word;
  is >> word;
  // A word that is not an integer is consumed and nbBP keeps its earlier value.
  if (!IsInt(word)) return;
  long value = std::strtol(word.c_str(), nullptr, 10);
  if (value < -1)
    InitStateFailure("error : BPnumber : " + word + " is refused (a number of breakpoints, or -1 to draw it)\n");
  // Too large a number is lowered to MAXBP with a message, not refused. This is done on the long,
  // before the cast: strtol returns the largest long for a number beyond its range, and that is
  // lowered as well.
  if (value > MAXBP) {
    value = MAXBP;
    std::cerr << "too much breakpoint (constant MAXBP=" << MAXBP << ")\n";
  }
  nbBP = static_cast<int>(value);
  if (mParam->MSMode == TOPO) nbBP2 = nbBP;
}

// Given numbers go to BPfixedStationary, which is sized first because ReadStationaries writes by
// index. Among words, just Empirical and Uniform are told apart, and any other word selects
// Random.
void Quorvane::ReadBPstationaries(itstream& is) {
  if (DigitNext(is)) {
    BPfixedStationary.assign(Nstate, 0.0);
    ReadStationaries(is, BPfixedStationary.data());
    InitBPstationaries = Fixed;
    return;
  }
  std::string word;
  is >> word;
  if (word == "Empirical")
    InitBPstationaries = Empirical;
  else if (word == "Uniform")
    InitBPstationaries = Uniform;
  else
    InitBPstationaries = Random;
  IsInitBPstationaries = Yes;
}

void Quorvane::ReadBPhyperParamVector(itstream& is) {
  std::string word;
  is >> word;
  // Cleared first, so an unknown word also cancels an earlier choice. Initialise then falls back
  // on FlatBPhyperP.
  IsInitBPhyperParamVector = No;
  if (word == "FlatBPhyperP" || word == "EmpiricalBPhyperP" || word == "UniformBPhyperP") {
    InitBPhyperParamVector =
        word == "FlatBPhyperP" ? FlatBPhyperP : word == "EmpiricalBPhyperP" ? EmpiricalBPhyperP : UniformBPhyperP;
    IsInitBPhyperParamVector = Yes;
  }
}

// Must be above 0. Without this keyword Initialise uses Nstate.
void Quorvane::ReadBPhyperParamConcentration(itstream& is) {
  BPhyperParamConcentration = ReadDouble(is, "BPhyperParamConcentration");
  RequireAtLeast(BPhyperParamConcentration, 0, true, "BPhyperParamConcentration");
  IsInitBPhyperParamConcentration = Yes;
}

// Both ends, 0 and 1, are accepted. Without this keyword Initialise uses 0.5.
void Quorvane::ReadBPModeBeta(itstream& is) {
  betaModeBP = ReadDouble(is, "BPModeBeta");
  RequireAtLeast(betaModeBP, 0, false, "BPModeBeta");
  RequireAtMost(betaModeBP, 1, "BPModeBeta");
  IsInitBPModeBeta = Yes;
}

// Zero is accepted here, unlike for the concentration. Without this keyword Initialise uses 1.
void Quorvane::ReadHPmeanBP(itstream& is) {
  HPmeanNbBP = ReadDouble(is, "HPmeanNbBP");
  RequireAtLeast(HPmeanNbBP, 0, false, "HPmeanNbBP");
  IsInitHPmeanBP = Yes;
}

void Quorvane::ReadBPbeforeRoot(itstream& is) {
  std::string word;
  is >> word;
  if (word == "Random")
    InitBPbeforeRoot = Random;
  else if (word == "Empirical")
    InitBPbeforeRoot = Empirical;
  else if (word == "Uniform")
    InitBPbeforeRoot = Uniform;
  else {
    std::cerr << "WARNING: BPbeforeRoot initialized by default to Uniform, use:\nBPbeforeRoot Random or Empirical or "
                 "Uniform\n";
    std::cerr.flush();
    InitBPbeforeRoot = Uniform;
  }
  // Set on every path, even after the warning. Initialise fills the composition before the root
  // only when this flag is Yes, so leaving the keyword out differs from giving it a wrong word.
  IsInitBPbeforeRoot = Yes;
}

void Quorvane::ReadBPratioGC(itstream& is) {
  std::string word;
  is >> word;
  if (word == "Random" || word == "Empirical" || word == "Uniform") {
    InitBPratioGC = ReadMode(word);
    IsInitBPratioGC = Yes;
  } else {
    // Turns off the flag the caller has just set, so SetBPbeforeRoot follows its own mode and not
    // the ratio.
    IsInitBPratioGC = No;
  }
}

void Quorvane::ReadBranchLengths(itstream& is) {
  std::string word;
  is >> word;
  if (word != "Random") InitStateFailure("error : BranchLengths : \"" + word + "\" is not Random\n");
  InitBranchLength = Random;
  // Up to two numbers may follow Random, the internal length and then the leaf length. Each is
  // looked for before it is read, so the next keyword is not taken for a number. The flag
  // IsInitBranchLength is not touched: lengths that came with a tree remain in force.
  if (DigitNext(is)) {
    InitInternalLength = ReadDouble(is, "BranchLengths");
    if (DigitNext(is)) InitLeafLength = ReadDouble(is, "BranchLengths");
  }
}

void Quorvane::ReadRates(itstream& is) {
  std::string word;
  is >> word;
  if (!IsFloat(word)) {
    InitRate = ReadMode(word);
    return;
  }
  // The first rate was already taken as a word to tell a list from a mode, so it is converted from
  // that word and the other Nsite - 1 come from the stream. The flag is set after the whole list
  // has passed the check.
  rate[0] = WordValue(word, "Rates");
  for (int i = 1; i < Nsite; i++) rate[i] = ReadDouble(is, "Rates");
  for (int i = 0; i < Nsite; i++) RequireAtLeast(rate[i], 0, true, "Rates");
  IsInitRate = Yes;
}

void Quorvane::ReadGamma(itstream& is) {
  std::string word;
  is >> word;
  if (!IsFloat(word)) {
    InitGamma = ReadMode(word);
    return;
  }
  gamma = WordValue(word, "Gamma");
  // SetRates divides by gamma, hence 0 is refused.
  RequireAtLeast(gamma, 0, true, "Gamma");
  IsInitGamma = Yes;
}

void Quorvane::ReadPconst(itstream& is) {
  std::string word;
  is >> word;
  if (!IsFloat(word)) {
    // The name is stored without a check against this parameter. SetPconst accepts Fixed alone, so
    // another mode fails later, in Initialise. Gamma, Alpha and Nmode behave alike.
    InitPconst = ReadMode(word);
    return;
  }
  pconst = WordValue(word, "Pconst");
  RequireAtLeast(pconst, 0, false, "Pconst");
  RequireAtMost(pconst, 1, "Pconst");
  IsInitPconst = Yes;
}

// Relative rates can be chosen by name only. SetRelativeRates knows Random, Poisson, JTT, mtREV
// and WAG.
void Quorvane::ReadRefRR(itstream& is) {
  if (DigitNext(is)) InitStateFailure("error : cannot read relative rates number by number\n");
  std::string word;
  is >> word;
  InitRefRR = ReadMode(word);
}

void Quorvane::ReadRefStationaries(itstream& is) {
  if (DigitNext(is)) {
    ReadStationaries(is, RefStationary.data());
    IsInitRefStat = Yes;
    return;
  }
  std::string word;
  is >> word;
  InitRefStat = ReadMode(word);
}

// A centre with a 0 entry passes here, but MakeRandomStationaries refuses it if a MultiGamma prior
// has to draw from it.
void Quorvane::ReadRefStatCenter(itstream& is) {
  if (DigitNext(is)) {
    ReadStationaries(is, RefStatCenter.data());
    IsInitRefStatCenter = Yes;
    return;
  }
  std::string word;
  is >> word;
  InitRefStatCenter = ReadMode(word);
}

// Takes a number and no mode name, so the word Fixed is refused here. Leaving the keyword out
// gives the default of SetRefStatAlpha.
void Quorvane::ReadRefStatAlpha(itstream& is) {
  std::string word;
  is >> word;
  RefStatAlpha = WordValue(word, "RefStatAlpha");
  RequireAtLeast(RefStatAlpha, 0, true, "RefStatAlpha");
  IsInitRefStatAlpha = Yes;
}

void Quorvane::ReadModeRR(itstream& is) {
  if (DigitNext(is)) InitStateFailure("error : cannot read relative rates number by number\n");
  std::string word;
  is >> word;
  InitModeRR = ReadMode(word);
}

// The number of rows read is the Nmode of this moment, so Nmode has to be given earlier in the
// section. Rows fill the modes in the order in which they are written.
void Quorvane::ReadModeStationaries(itstream& is) {
  if (DigitNext(is)) {
    // each row: a mode index (read and not used) and Nstate values; a row
    // written without its index still parses when its first value begins
    // with "0.", the index extraction taking the leading 0
    for (int m = 0; m < Nmode; m++) {
      ReadInt(is, "ModeStationaries");
      ReadStationaries(is, Stationary[m]);
    }
    IsInitModeStat = Yes;
    return;
  }
  std::string word;
  is >> word;
  InitModeStat = ReadMode(word);
}

void Quorvane::ReadModeStatCenter(itstream& is) {
  if (DigitNext(is)) {
    ReadStationaries(is, ModeStatCenter.data());
    IsInitModeStatCenter = Yes;
    return;
  }
  std::string word;
  is >> word;
  InitModeStatCenter = ReadMode(word);
}

void Quorvane::ReadModeStatAlpha(itstream& is) {
  std::string word;
  is >> word;
  ModeStatAlpha = WordValue(word, "ModeStatAlpha");
  RequireAtLeast(ModeStatAlpha, 0, true, "ModeStatAlpha");
  IsInitModeStatAlpha = Yes;
}

void Quorvane::ReadModeAffiliations(itstream& is) {
  std::string word;
  is >> word;
  if (!IsInt(word)) InitStateFailure("error : ModeAffiliations : \"" + word + "\" is not a mode number\n");
  if (Nmode < 0 || Nmode > Nsite) InitStateFailure("in reading mode affiliations : bad number of modes\n");
  long first = std::strtol(word.c_str(), nullptr, 10);
  // The first value is held within -1 to Nmode before the cast, so that a huge number cannot wrap
  // round into a valid mode. With Nmode = 4, 4294967297 would become 1 in a 32-bit int; here it
  // becomes 4, which the check below refuses.
  Mode[0] = static_cast<int>(first < 0 ? -1 : first > Nmode ? Nmode : first);
  for (int i = 1; i < Nsite; i++) Mode[i] = ReadInt(is, "ModeAffiliations");
  for (int i = 0; i < Nsite; i++)
    if (Mode[i] < 0 || Mode[i] >= Nmode) {
      std::ostringstream message;
      // Site 0 is reported with the number as read, since Mode[0] may hold the limited value.
      message << "error : ModeAffiliations : site " << i << " is given mode " << (i == 0 ? first : Mode[i])
              << ", outside 0 to " << Nmode - 1 << " (give Nmode first)\n";
      InitStateFailure(message.str());
    }
  IsInitModeAffiliation = Yes;
}

void Quorvane::ReadAlpha(itstream& is) {
  std::string word;
  is >> word;
  if (!IsFloat(word)) {
    InitAlpha = ReadMode(word);
    return;
  }
  alpha = WordValue(word, "Alpha");
  RequireAtLeast(alpha, 0, true, "Alpha");
  IsInitAlpha = Yes;
}

void Quorvane::ReadNmode(itstream& is) {
  std::string word;
  is >> word;
  if (IsInt(word)) {
    long value = std::strtol(word.c_str(), nullptr, 10);
    // Tested on the long, before the cast. There can be no more modes than sites.
    if (value <= 0 || value > Nsite) {
      std::ostringstream message;
      message << "error in ReadNmode : bad number of modes " << value << "\n";
      InitStateFailure(message.str());
    }
    Nmode = static_cast<int>(value);
    IsInitNmode = Yes;
  } else if (word == "Nsite") {
    Nmode = Nsite;
    // One mode per site. The affiliation flag is left alone, and SetModeAffiliations gives the
    // same pairing again when Nmode equals Nsite.
    for (int i = 0; i < Nsite; i++) Mode[i] = i;
    IsInitNmode = Yes;
  } else {
    InitNmode = ReadMode(word);
  }
}

// Reads Nstate frequencies, each from 0 to 1. For four states, 0.3 0.2 0.2 0.3 passes. The values
// are kept as written and not rescaled.
void Quorvane::ReadStationaries(itstream& is, double* stat) {
  double total = 0;
  for (int k = 0; k < Nstate; k++) {
    stat[k] = ReadDouble(is, "composition");
    RequireAtLeast(stat[k], 0, false, "composition");
    RequireAtMost(stat[k], 1, "composition");
    total += stat[k];
  }
  // A tolerance is needed because decimals rounded in a file seldom add up to exactly 1.
  if (std::fabs(total - 1) > MaxFrequencySumError) {
    std::ostringstream message;
    message << "error : composition : the values sum to " << total << " instead of 1\n";
    InitStateFailure(message.str());
  }
}
