// The init file of a chain: setting keywords, the move schedule and, after
// "InitState", the state section read by the model state.
//
// A keyword's value is read as one word and checked before it is used: a
// choice must be one of its words, a number must be the whole word and lie in
// its range. Every refusal names the keyword, the file and what was read,
// then the reader's closing line "InitFile processing failed" (status 1).

#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveTypes.h"
#include "Quorvane.h"

namespace {

const char* const kInitFailed = "InitFile processing failed\n";

// Categories of the discrete gamma: bounded so that a mistyped count cannot
// make every state allocate without limit.
constexpr int kMaxGammaCategories = 1000;

[[noreturn]] void FailInit(const std::string& message) { Fatal(message + kInitFailed); }

std::string Quoted(const std::string& keyword) { return "\"" + keyword + "\""; }

bool ParseInt(const std::string& word, int& value) {
  std::istringstream in(word);
  long long v;
  if (!(in >> v) || in.peek() != std::char_traits<char>::eof()) return false;
  if (v < -2147483648LL || v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

bool ParseDouble(const std::string& word, double& value) {
  std::istringstream in(word);
  double v;
  if (!(in >> v) || in.peek() != std::char_traits<char>::eof() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Reads the words of one init file; every message names the file.
class InitWords {
 public:
  InitWords(itstream& is, std::string file) : is_(is), file_(std::move(file)) {}

  std::string Word() {
    std::string word;
    is_ >> word;
    return word;
  }

  // `what` names the value in messages: a quoted keyword or a description.
  int Int(const std::string& what, int atLeast, int atMost = 2147483647) {
    const std::string word = Word();
    int value;
    if (!ParseInt(word, value)) BadNumber(what, "a whole number", word);
    if (value < atLeast || value > atMost) {
      FailInit("error : " + what + " must lie between " + std::to_string(atLeast) + " and " +
               std::to_string(atMost) + " in init file " + file_ + ", read " + word + "\n");
    }
    return value;
  }

  double Double(const std::string& what) {
    const std::string word = Word();
    double value;
    if (!ParseDouble(word, value)) BadNumber(what, "a finite number", word);
    return value;
  }

  const std::string& File() const { return file_; }

  [[noreturn]] void BadNumber(const std::string& what, const std::string& expected,
                              const std::string& word) {
    if (word.empty()) {
      FailInit("error : " + what + " expects " + expected + " in init file " + file_ +
               ", but the file ends there\n");
    }
    FailInit("error : " + what + " expects " + expected + " in init file " + file_ + ", read \"" +
             word + "\"\n");
  }

 private:
  itstream& is_;
  std::string file_;
};

// A Yes/No choice; anything else gives the keyword's own message.
Switch ReadSwitch(InitWords& in, const char* message) {
  const std::string word = in.Word();
  if (word == "Yes") return Yes;
  if (word == "No") return No;
  FailInit(message);
}

}  // namespace

void MCParameters::InitFromFile(std::string filename) {
  const std::string name = Path + filename;
  itstream is(name);  // a missing init file throws to the caller
  InitFileName = name;
  InitWords in(is, name);

  // The states keep the model forms, the gamma categories and the number of
  // trees they were built with: once they exist, a later line may not change
  // these, or the run would work on parts the states never built.
  auto refuseAfterStates = [&](const char* keyword, bool changes) {
    if (currentState && changes) {
      FailInit(std::string("error : \"") + keyword + "\" after the initial state in init file " + name +
               ": the states are already built with the earlier setting\n");
    }
  };

  // Each handler reads the keyword's values from the stream.
  const std::vector<std::pair<std::string, std::function<void()>>> keywords = {
      {"ModeFastCompute",
       [&] {
         const Switch value = ReadSwitch(in, "error after ModeFastCompute\n");
         refuseAfterStates("ModeFastCompute", value != ModeFastCompute);
         ModeFastCompute = value;
       }},
      {"BPmodel", [&] { BPmodel = ReadSwitch(in, "error after BPmodel\n"); }},
      {"Kessamodel", [&] { Kessamodel = Yes; }},
      {"Dumramodel", [&] { Dumramodel = Yes; }},
      {"MappSamp", [&] { doMappSamp = Yes; }},
      {"fitHPmeanBP",
       [&] {
         const std::string word = in.Word();
         if (word == "No") {
           loopOverHPmeanNbBP = No;
           return;
         }
         if (word != "Yes") FailInit("error after  fitHPmeanBP\n");
         loopOverHPmeanNbBP = Yes;
         if (in.Word() != "increment") return;  // the word is dropped
         HPmeanNbBPincrement = (in.Word() == "Yes") ? Yes : No;
         const char* broken = "fichier configuration, probleme avec fitHPmeanBP\n";
         if (in.Word() != "burnin") Fatal(broken);
         HPmeanNbBPburnin = in.Int(Quoted("burnin"), 0);
         if (in.Word() != "changeEach") Fatal(broken);
         HPmeanNbBPdecrementEach = in.Int(Quoted("changeEach"), 0);
         if (in.Word() != "step") Fatal(broken);
         HPmeanNbBPstep = in.Double(Quoted("step"));
       }},
      {"numberBPprior",
       [&] {
         const std::string word = in.Word();
         if (word == "Uniform") {
           nbBPprior = Uniform;
         } else if (word == "Poisson") {
           nbBPprior = Poisson;
         } else {
           FailInit("error after numberBPprior\n");
         }
       }},
      {"HPnbBPprior",
       [&] {
         const std::string word = in.Word();
         if (word == "Flat") {
           HPnbBPprior = Flat;
         } else if (word == "Exponential") {
           HPnbBPprior = Exponential;
         } else {
           FailInit("error after HPnbBPprior\n");
         }
       }},
      {"BPmarkovOrder",
       [&] {
         const std::string word = in.Word();
         if (word == "0") {
           MarkovOrder = 0;
         } else if (word == "1") {
           MarkovOrder = 1;
         } else {
           FailInit("error after MarkovOrder\n");
         }
       }},
      {"chronoPruning",
       [&] {
         doChrono = 1;
         openChronoFiles();
       }},
      {"checkBPcd",
       [&] {
         doCheckBPcd = 1;
         openCheckBPcreateDeleteFiles();
       }},
      {"RefFastCompute",
       [&] {
         const Switch value = ReadSwitch(in, "error after RefFastCompute\n");
         refuseAfterStates("RefFastCompute", value != RefFastCompute);
         RefFastCompute = value;
       }},
      {"Beta", [&] { Beta = in.Double(Quoted("Beta")); }},
      {"QuasiStatic",
       [&] {
         InitBeta = in.Double(Quoted("QuasiStatic"));
         FinalBeta = in.Double(Quoted("QuasiStatic"));
         BetaStep = in.Double(Quoted("QuasiStatic"));
         BurnIn = in.Int(Quoted("QuasiStatic"), 0);
       }},
      {"Burnin", [&] { BurnIn = in.Int(Quoted("Burnin"), 0); }},
      {"MSMode",
       [&] {
         static const std::pair<const char*, ModelSwitchMode> modes[] = {
             {"None", None}, {"Thermo", Thermo}, {"RAS", RAS},
             {"SUB", SUB},   {"BPI", BPI},       {"TOPO", TOPO}};
         const std::string word = in.Word();
         for (const auto& m : modes) {
           if (word == m.first) {
             // A state gets its second tree when it is built in mode TOPO.
             refuseAfterStates("MSMode", m.second == TOPO && MSMode != TOPO);
             MSMode = m.second;
             return;
           }
         }
         FailInit("error after MSMode\n");
       }},
      {"DiscreteGamma",
       [&] {
         const int categories = in.Int(Quoted("DiscreteGamma"), 0, kMaxGammaCategories);
         refuseAfterStates("DiscreteGamma", categories != GammaNcat);
         GammaNcat = categories;
       }},
      {"DataFile",
       [&] {
         const std::string word = in.Word();
         if (currentState) {
           FailInit("error : \"DataFile\" after the initial state in init file " + name +
                    ": the states are already built on the alignment\n");
         }
         if (word.empty()) {
           FailInit("error : \"DataFile\" expects a file name in init file " + name +
                    ", but the file ends there\n");
         }
         // A real alignment is never pseudo data, whatever an earlier line said:
         // the simulation would otherwise overwrite the user's file.
         doSimulation = No;
         doSimulNUC = No;
         ReadDataFromFile(word);
         if (doSimulation == Yes) readSimulationSize(is);
       }},
      {"SaveEvery", [&] { SaveEvery = in.Int(Quoted("SaveEvery"), 1); }},
      {"StopAfter", [&] { StopAfter = in.Int(Quoted("StopAfter"), -1); }},
      {"MoveType", [&] { ReadMoveType(is); }},
      {"SavePartialLogLikelihoods",
       [&] {
         SavePartialLogLikelihoods = ReadSwitch(in, "error after SavePartialLogLikelihoods\n");
       }},
      {"StorePartialLikelihoods",
       [&] {
         StorePartialLikelihoods =
             (ReadSwitch(in, "error after StorePartialLikelihoods\n") == Yes) ? 1 : 0;
       }},
      {"Nsite",
       [&] {
         if (DataOK) {
           FailInit("error : \"Nsite\" after the alignment in init file " + name +
                    ": the number of sites is the alignment's\n");
         }
         Nsite = in.Int(Quoted("Nsite"), 1);
       }},
      {"Ntaxa",
       [&] {
         if (DataOK) {
           FailInit("error : \"Ntaxa\" after the alignment in init file " + name +
                    ": the number of taxa is the alignment's\n");
         }
         Ntaxa = in.Int(Quoted("Ntaxa"), 1);
       }},
      {"Data",
       [&] {
         if (currentState) {
           FailInit("error : \"Data\" after the initial state in init file " + name +
                    ": the states are already built on the alignment\n");
         }
         if (Ntaxa < 1 || Nsite < 1) {
           FailInit("error : \"Data\" needs \"Ntaxa\" and \"Nsite\" before it in init file " +
                    name + "\n");
         }
         const std::string refusal = DeclaredSizeRefusal(Ntaxa, Nsite);
         if (!refusal.empty()) {
           FailInit("error : \"Data\" in init file " + name + ": " + refusal + "\n");
         }
         Nnode = 2 * Ntaxa - 1;
         Data.assign(Ntaxa, std::vector<int>(Nsite, -1));
         SpeciesNames.assign(Ntaxa, std::string());
         DataOK = 1;
       }},
      {"Normalise", [&] { Normalise = ReadSwitch(in, "error after Normalise\n"); }},
      {"AlphaPrior",
       [&] {
         if (in.Word() != "Flat") FailInit("error in choice of Alpha Prior \n");
         AlphaPrior = Flat;
       }},
      {"LengthPrior",
       [&] {
         const std::string word = in.Word();
         if (word == "Flat") {
           LengthPrior = Flat;
         } else if (word == "Exponential") {
           LengthPrior = Exponential;
         } else if (word == "PowerLaw") {
           LengthPrior = PowerLaw;
         } else {
           FailInit("error in choice of Length prior\n");
         }
       }},
      {"RatePrior",
       [&] {
         const std::string word = in.Word();
         if (word == "GammaInv") {
           RatePrior = GammaInv;
         } else if (word == "Dirichlet") {
           RatePrior = Dirichlet;
         } else if (word == "Flat") {
           RatePrior = Flat;
           RateMin = in.Double(Quoted("RatePrior"));
           RateMax = in.Double(Quoted("RatePrior"));
         } else {
           FailInit("error in choice of Rate prior\n");
         }
       }},
      {"RefStatPrior",
       [&] {
         const std::string word = in.Word();
         if (word == "Flat") {
           RefStatPrior = Flat;
         } else if (word == "MultiGamma") {
           RefStatPrior = MultiGamma;
         } else {
           FailInit("error in choive of Ref Stat Prior\n");
         }
       }},
      {"ModeStatPrior",
       [&] {
         const std::string word = in.Word();
         if (word == "Flat") {
           ModeStatPrior = Flat;
         } else if (word == "MultiGamma") {
           ModeStatPrior = MultiGamma;
         } else {
           FailInit("error in choive of Mode Stat Prior\n");
         }
       }},
      {"RASModelSwitch", [&] { RASModelSwitch = in.Double(Quoted("RASModelSwitch")); }},
      {"SUBModelSwitch", [&] { SUBModelSwitch = in.Double(Quoted("SUBModelSwitch")); }},
      {"BPIModelSwitch", [&] { BPIModelSwitch = in.Double(Quoted("BPIModelSwitch")); }},
      {"StatMax", [&] { StatMax = in.Double(Quoted("StatMax")); }},
      {"StatMin", [&] { StatMin = in.Double(Quoted("StatMin")); }},
      {"LengthMin", [&] { LengthMin = in.Double(Quoted("LengthMin")); }},
      {"LengthMax", [&] { LengthMax = in.Double(Quoted("LengthMax")); }},
      {"InitState",
       [&] {
         if (!DataOK) FailInit("should specify data file before initstate\n");
         if (currentState) {
           FailInit("error : a second \"InitState\" in init file " + name +
                    ": the initial state is already read\n");
         }
         // The states are sized from the alphabet and the per-site tables,
         // which the placeholder alignment of "Data" does not give.
         if (Nstate < 1 || static_cast<int>(Orbit.size()) != Nsite ||
             static_cast<int>(ZipData.size()) != Ntaxa) {
           FailInit("error : \"InitState\" needs an alignment read with \"DataFile\" in init file " +
                    name + "\n");
         }
         CreateStates();
         currentState->InitFromStream(is);
       }},
  };

  try {
    while (!is.eof()) {
      std::string word;
      is >> word;
      bool known = false;
      for (const auto& keyword : keywords) {
        if (word == keyword.first) {
          keyword.second();
          known = true;
          break;
        }
      }
      if (!known) FailInit("error : cannot read \"" + word + "\"\n");
    }
  } catch (int) {
    // A reader called from the loop could not open its file; it said which.
    Fatal(kInitFailed);
  } catch (...) {
    // Anything else a reader could not cope with (memory, for one) ends the
    // reading the same way.
    Fatal(kInitFailed);
  }
  if (currentState) CheckSchedule();
}

void MCParameters::CheckSchedule() const {
  for (int k = 0; k < MoveTypeNumber; k++) {
    if (MoveTypeArray[k] == back) continue;
    const MoveTypeRow& row = MoveTypeRowOf(MoveTypeArray[k]);
    const std::string refusal = MoveValueRefusal(row, *currentState, deltaArray[k], NArray[k]);
    if (!refusal.empty()) {
      Fatal("error : init file " + InitFileName + ", schedule entry " + std::to_string(k + 1) + " (MoveType " +
            row.name + "): " + refusal + "\n");
    }
  }
}

void MCParameters::ReadMoveType(itstream& is) {
  InitWords in(is, InitFileName);
  while (true) {
    const std::string name = in.Word();
    const int type = MoveTypeNamed(name);
    if (type == ConstMoveTypeNumber) Fatal("error : cannot recognise " + name + "\n");
    if (MoveTypeNumber >= MaxMoveTypeNumber) {
      Fatal("error : more than " + std::to_string(MaxMoveTypeNumber) +
            " move schedule entries in init file " + InitFileName + "\n");
    }
    const int k = MoveTypeNumber;
    MoveTypeArray[k] = static_cast<MoveType>(type);
    NIterationArray[k] = in.Int("the repeat count of move " + Quoted(name), 0);
    deltaArray[k] = in.Double("the tuning value of move " + Quoted(name));
    NArray[k] = in.Int("the count of move " + Quoted(name), 0);
    // A back entry goes back over at most the whole schedule; larger values
    // would only overflow the walk's index arithmetic.
    if (type == back && (deltaArray[k] < 0 || deltaArray[k] > MaxMoveTypeNumber)) {
      std::ostringstream over;
      over << deltaArray[k];
      Fatal("error : the back entry " + std::to_string(k) + " of init file " + InitFileName +
            " goes back over " + over.str() + " entries; it must be 0 to " +
            std::to_string(MaxMoveTypeNumber) + "\n");
    }
    MoveTypeNumber++;
    const std::string next = in.Word();
    if (next == "End") return;
    if (next != "MoveType") Fatal("error when reading move type : " + next + "\n");
  }
}
