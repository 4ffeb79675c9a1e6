/*
 * Turns a chain's settings into the text of its init file by walking a table of line templates and
 * filling in the few that take a value. The model picks one of two tables; each row carries a
 * condition that keeps or drops it, the fixed text, and a marker for the value to insert. The text
 * is first built in memory from the arguments alone, so the same settings give the same text. A
 * thin last step takes those arguments from the launcher's globals and writes the result to disk.
 * Row order in a table is line order in the file.
 */
#include "InitScript.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "ChainFiles.h"
#include "Fatal.h"
#include "LauncherChecks.h"

namespace {

// The last four form two opposite pairs, one on the given topology and one on the fixed profiles.
// An either-or line is therefore written as two rows with opposite conditions, and exactly one of
// them comes out. A row holds one condition, so a line that depends on both topology and profiles
// cannot be expressed without a new enumerator and a case in wanted().
enum Condition { kAlways, kNoTopo, kWithTopo, kNoProfile, kWithProfile };
// Each name here is matched by a case in the switch of InitScriptText. A new one needs its case
// there too, otherwise its row prints the two fixed texts with nothing between them.
enum Value { kNone, kData, kNbRateCat, kSaveEach, kChainSize, kNbCat, kTree, kProfiles };

// One line of a recipe: fixed text, an optional inserted value, fixed text.
struct InitLine {
  // Decides on the whole row: when it fails, neither the fixed text nor the value is written.
  Condition when;
  // Carries its own column padding, because nothing is added between this text and the value. Rows
  // without a value hold the complete line here, newline included.
  const char* before;
  Value value;
  // Ends the line after an inserted value; "\n\n" also leaves a blank line, as after StopAfter. It
  // is empty for kNone rows, which already hold their newline, and for kProfiles, whose rows end
  // themselves.
  const char* after;
};

// The recipe for a model other than "catbp". It has no row that depends on the profiles and none
// that inserts nbcat, so those settings leave this text unchanged. A given topology drops the four
// BPspr, BProot and BPnodeSliding rows and adds the Tree line near the end; the two changes belong
// together, so the conditions must stay opposite.
const InitLine kBpLines[] = {
    {kAlways, "DataFile        ", kData, "\n"},
    {kAlways, "Normalise       Yes\n", kNone, ""},
    {kAlways, "RefFastCompute  No\n", kNone, ""},
    {kAlways, "ModeFastCompute No\n", kNone, ""},
    {kAlways, "DiscreteGamma   ", kNbRateCat, "\n"},
    {kAlways, "RatePrior       GammaInv\n", kNone, ""},
    {kAlways, "LengthPrior     Exponential\n", kNone, ""},
    {kAlways, "numberBPprior   Poisson\n", kNone, ""},
    {kAlways, "HPnbBPprior     Exponential\n", kNone, ""},
    {kAlways, "BPmarkovOrder   0\n", kNone, ""},
    {kAlways, "SUBModelSwitch  0\n", kNone, ""},
    {kAlways, "BPIModelSwitch  1\n", kNone, ""},
    {kAlways, "BPmodel Yes\n\n", kNone, ""},
    {kNoTopo, "MoveType        BPspr                   30      1       1\n", kNone, ""},
    {kNoTopo, "MoveType        BProot                  5       1       1\n", kNone, ""},
    {kNoTopo, "MoveType        BPnodeSliding           15       0.1     1\n", kNone, ""},
    {kNoTopo, "MoveType        BPnodeSliding           15       0.5     1\n", kNone, ""},
    {kAlways, "MoveType        RefRelativeRate         10      0.1      1\n", kNone, ""},
    {kAlways, "MoveType        RefRelativeRate         10      0.01     1\n", kNone, ""},
    {kAlways, "MoveType        RefRelativeRate         10      0.005    1\n", kNone, ""},
    {kAlways, "MoveType        BPcreateDelete          200     20       1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveAbscisse          200     1        1\n", kNone, ""},
    {kAlways, "MoveType        BPbeforeRoot            50      1        2\n", kNone, ""},
    {kAlways, "MoveType        BPbeforeRoot            50      10       2\n", kNone, ""},
    {kAlways, "MoveType        BPbeforeRoot            50      100      2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveStationary        100     1        2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveStationary        100     10       2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveStationary        100     100      2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPVector          500     10000    1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPVector          500     50000    1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPConcentration   500     5        1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPConcentration   500     1        1\n", kNone, ""},
    {kAlways, "MoveType        HPmeanNBBP              500     1        1\n", kNone, ""},
    {kAlways, "MoveType        HPmeanNBBP              500     0.1      1\n", kNone, ""},
    {kAlways, "MoveType        back                    5       17       1\n", kNone, ""},
    {kAlways, "MoveType        AllBranchLength         1       0.1      1\n", kNone, ""},
    {kAlways, "MoveType        OneBranchLength         8       1        1\n", kNone, ""},
    {kAlways, "MoveType        OneBranchLength         8       0.5      1\n", kNone, ""},
    {kAlways, "MoveType        OneBranchLength         8       0.1      1\n", kNone, ""},
    {kAlways, "MoveType        MeanLength              500     1        1\n", kNone, ""},
    {kAlways, "MoveType        MeanLength              500     0.1      1\n", kNone, ""},
    {kAlways, "MoveType        Gamma                   1       1        1\n", kNone, ""},
    {kAlways, "MoveType        Gamma                   1       0.5      1\n", kNone, ""},
    {kAlways, "MoveType        Gamma                   1       0.1      1\n", kNone, ""},
    {kAlways, "End\n\n", kNone, ""},
    {kAlways, "SaveEvery       ", kSaveEach, "\n"},
    {kAlways, "StopAfter       ", kChainSize, "\n\n"},
    {kAlways, "InitState\n", kNone, ""},
    {kAlways, "MappSamp\n", kNone, ""},
    {kAlways, "RefRR            Random\n", kNone, ""},
    {kAlways, "RefStationaries  Empirical\n", kNone, ""},
    {kAlways, "BPstationaries   Random\n", kNone, ""},
    {kAlways, "ModeStationaries Uniform\n", kNone, ""},
    {kAlways, "BPbeforeRoot     Random\n", kNone, ""},
    {kAlways, "BPnumber         10\n", kNone, ""},
    {kAlways, "HPmeanNbBP       1\n", kNone, ""},
    {kAlways, "MeanLength       0.1\n", kNone, ""},
    {kAlways, "Gamma            1\n\n", kNone, ""},
    {kWithTopo, "Tree ", kTree, "\n"},
    {kAlways, "\n//\n", kNone, ""},
};

// The "catbp" recipe. The group of four topology moves stands here twice, and both copies carry
// kNoTopo; changing the condition of one copy alone would leave topology moves in a run with a
// given tree. With fixed profiles the five ModeStationary moves go, the "back" row reads 26
// instead of 31, and ModeStationaries is followed by the profile rows instead of the word Random.
const InitLine kCatBpLines[] = {
    {kAlways, "DataFile        ", kData, "\n"},
    {kAlways, "Normalise       No\n", kNone, ""},
    {kAlways, "ModeFastCompute Yes\n", kNone, ""},
    {kAlways, "DiscreteGamma   ", kNbRateCat, "\n"},
    {kAlways, "RatePrior       GammaInv\n", kNone, ""},
    {kAlways, "LengthPrior     Exponential\n", kNone, ""},
    {kAlways, "numberBPprior   Poisson\n", kNone, ""},
    {kAlways, "ModeStatPrior   MultiGamma\n", kNone, ""},
    {kAlways, "AlphaPrior      Flat\n", kNone, ""},
    {kAlways, "HPnbBPprior     Flat\n", kNone, ""},
    {kAlways, "BPmarkovOrder   0\n", kNone, ""},
    {kAlways, "SUBModelSwitch  1\n", kNone, ""},
    {kAlways, "BPIModelSwitch  1\n", kNone, ""},
    {kAlways, "BPmodel         Yes\n\n", kNone, ""},
    {kNoTopo, "MoveType        BPspr                   60      1       1\n", kNone, ""},
    {kNoTopo, "MoveType        BProot                  10       1       1\n", kNone, ""},
    {kNoTopo, "MoveType        BPnodeSliding           30       0.5     1\n", kNone, ""},
    {kNoTopo, "MoveType        BPnodeSliding           30       0.1     1\n", kNone, ""},
    {kAlways, "MoveType        SwitchMode              1       1        2\n", kNone, ""},
    {kAlways, "MoveType        BPcreateDelete          20      1        1\n", kNone, ""},
    {kNoProfile, "MoveType        ModeStationary          20      1        2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveStationary        200     1        2\n", kNone, ""},
    {kNoProfile, "MoveType        ModeStationary          20      5        2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveStationary        200     5        2\n", kNone, ""},
    {kAlways, "MoveType        SwitchMode              1       1        2\n", kNone, ""},
    {kAlways, "MoveType        BPcreateDelete          20      1        1\n", kNone, ""},
    {kNoProfile, "MoveType        ModeStationary          20      10       2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveStationary        200     10       2\n", kNone, ""},
    {kNoProfile, "MoveType        ModeStationary          20      100      2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveStationary        200     100      2\n", kNone, ""},
    {kNoProfile, "MoveType        ModeStationary          20      500      2\n", kNone, ""},
    {kAlways, "MoveType        BPmoveAbscisse          25      1        1\n", kNone, ""},
    {kAlways, "MoveType        HPmeanNBBP              200      10       1\n", kNone, ""},
    {kAlways, "MoveType        HPmeanNBBP              200      5        1\n", kNone, ""},
    {kAlways, "MoveType        HPmeanNBBP              200      1        1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPVector          200      500     1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPVector          200      5000     1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPVector          200      50000    1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPVector          200      500000   1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPConcentration   200      500      1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPConcentration   200      100      1\n", kNone, ""},
    {kAlways, "MoveType        BPmoveHPConcentration   200      50       1\n", kNone, ""},
    {kAlways, "MoveType        ModeStatCenter          200      500     1\n", kNone, ""},
    {kAlways, "MoveType        ModeStatCenter          200      5000     1\n", kNone, ""},
    {kAlways, "MoveType        ModeStatCenter          200      50000    1\n", kNone, ""},
    {kAlways, "MoveType        ModeStatCenter          200      500000   1\n", kNone, ""},
    {kAlways, "MoveType        ModeStatAlpha           200      5        1\n", kNone, ""},
    {kAlways, "MoveType        ModeStatAlpha           200      1        1\n", kNone, ""},
    {kAlways, "MoveType        ModeStatAlpha           200      0.2      1\n", kNone, ""},
    {kNoProfile, "MoveType        back                    5       31       1\n", kNone, ""},
    {kWithProfile, "MoveType        back                    5     26       1\n", kNone, ""},
    {kNoTopo, "MoveType        BPspr                   60      1       1\n", kNone, ""},
    {kNoTopo, "MoveType        BProot                  10       1       1\n", kNone, ""},
    {kNoTopo, "MoveType        BPnodeSliding           30       0.5     1\n", kNone, ""},
    {kNoTopo, "MoveType        BPnodeSliding           30       0.1     1\n", kNone, ""},
    {kAlways, "MoveType        OneBranchLength         60      1        1\n", kNone, ""},
    {kAlways, "MoveType        MeanLength              100     5        1\n", kNone, ""},
    {kAlways, "MoveType        OneBranchLength         60      0.5      1\n", kNone, ""},
    {kAlways, "MoveType        MeanLength              100     1        1\n", kNone, ""},
    {kAlways, "MoveType        OneBranchLength         60      0.1      1\n", kNone, ""},
    {kAlways, "MoveType        MeanLength              100     0.1      1\n", kNone, ""},
    {kAlways, "MoveType        Gamma                   3       0.5      1\n", kNone, ""},
    {kAlways, "MoveType        Gamma                   3       0.1      1\n", kNone, ""},
    {kAlways, "MoveType        Gamma                   3       0.05     1\n", kNone, ""},
    {kAlways, "End\n\n", kNone, ""},
    {kAlways, "SaveEvery               ", kSaveEach, "\n"},
    {kAlways, "StopAfter               ", kChainSize, "\n\n"},
    {kAlways, "InitState\n", kNone, ""},
    {kAlways, "MappSamp\n", kNone, ""},
    {kAlways, "Nmode                 ", kNbCat, "\n"},
    {kAlways, "RefStationaries       Empirical\n", kNone, ""},
    {kWithProfile, "ModeStationaries\n", kProfiles, ""},
    {kNoProfile, "ModeStationaries      Random\n", kNone, ""},
    {kAlways, "BPstationaries        Random\n", kNone, ""},
    {kAlways, "BPhyperParamVector    FlatBPhyperP\n", kNone, ""},
    {kAlways, "BPbeforeRoot          Uniform\n", kNone, ""},
    {kAlways, "BPnumber              20\n", kNone, ""},
    {kAlways, "HPmeanNbBP            1\n", kNone, ""},
    {kAlways, "ModeStatAlpha         10\n", kNone, ""},
    {kAlways, "MeanLength            0.1\n", kNone, ""},
    {kAlways, "Gamma                 1\n", kNone, ""},
    {kWithTopo, "Tree ", kTree, "\n"},
    {kAlways, "\n//\n", kNone, ""},
};

// Takes the profile choice as its own argument and not from o.doEmpirical, because the option
// counts only together with the "catbp" model; the caller has already combined the two.
bool wanted(Condition when, const options& o, bool profiles) {
  switch (when) {
    case kAlways: return true;
    case kNoTopo: return !o.hastopo;
    case kWithTopo: return o.hastopo;
    case kNoProfile: return !profiles;
    case kWithProfile: return profiles;
  }
  // Reached only by a value outside the enumerators, for which the line is left out.
  return false;
}

// One row per profile: its index, then each value followed by a tab.
void writeProfiles(std::ostringstream& out, const std::vector<std::vector<double>>& profiles) {
  // Profiles {0.5, 0.25} and {0.1, 0.9} give "0\t0.5\t0.25\t\n" and "1\t0.1\t0.9\t\n": the index
  // starts at 0 and the last value keeps its tab. An empty list writes nothing.
  for (size_t i = 0; i < profiles.size(); i++) {
    out << i << "\t";
    // The stream keeps its default format, so a value is written with at most six significant
    // digits: 0.12345678 becomes 0.123457.
    for (double v : profiles[i]) out << v << "\t";
    out << "\n";
  }
}

}  // namespace

std::string InitScriptText(const options& o, const std::vector<std::vector<double>>& profiles,
                           const std::string& treeWord) {
  // The comparison is exact, and another word falls through to the "bp" recipe without an error.
  bool catbp = o.model == "catbp";
  // Under "bp" the empirical option has no effect, even when it is set and profiles are passed.
  bool useProfiles = catbp && o.doEmpirical;
  // The two tables differ in length, so the loop walks a pair of pointers; both ends must come
  // from the same table, which is why the same test chooses them.
  const InitLine* begin = catbp ? std::begin(kCatBpLines) : std::begin(kBpLines);
  const InitLine* end = catbp ? std::end(kCatBpLines) : std::end(kBpLines);
  std::ostringstream out;
  for (const InitLine* line = begin; line != end; ++line) {
    // The test comes before any output, so a dropped row leaves no empty line behind.
    if (!wanted(line->when, o, useProfiles)) continue;
    out << line->before;
    // With nbratecat 4, the DiscreteGamma row writes its padded label, then "4", then "\n". Values
    // go in as they are, without quoting or checks.
    switch (line->value) {
      case kNone: break;
      case kData: out << o.data; break;
      case kNbRateCat: out << o.nbratecat; break;
      case kSaveEach: out << o.saveeach; break;
      case kChainSize: out << o.chainsize; break;
      case kNbCat: out << o.nbcat; break;
      // Both Tree rows carry kWithTopo, so treeWord is not used when o.hastopo is false.
      case kTree: out << treeWord; break;
      // The one value that spans several lines: the label row has already ended its line, so the
      // profile rows start at the left margin.
      case kProfiles: writeProfiles(out, profiles); break;
    }
    out << line->after;
  }
  return out.str();
}

// The name has no directory, so the file lands in the working directory: qvname "run1" gives
// "init_run1". The options, profiles and tree must be final before this call, since their values
// are read here.
void write_init_script() {
  std::string name = "init_" + opt.qvname;
  // The text is complete before the writer is called, so nothing in building it can leave a
  // half-written file. Without a topology an empty word is passed instead of topologyTree.
  if (!WriteFileAtomically(name, InitScriptText(opt, empprofiles, opt.hastopo ? topologyTree : ""))) {
    Fatal("ERROR in dravel: cannot write init file " + name + "\n");
  }
}
