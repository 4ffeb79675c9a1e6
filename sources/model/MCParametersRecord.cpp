// The parameter record <chain>.param (binary) and the text dump of the run
// parameters.
//
// Record layout, in this order, with no framing (int 4 bytes, double 8, an
// enumeration as an int, a string as its characters and a zero byte):
//   Version, SubVersion, DataFileSpec, ChainName, Normalise,
//   SavePartialLogLikelihoods, ModeFastCompute, RefFastCompute,
//   StorePartialLikelihoods, LengthPrior, LengthMin, LengthMax, RatePrior,
//   RateMin, RateMax, GammaMin, GammaMax, GammaNcat, RefStatPrior,
//   ModeStatPrior, StatMin, StatMax, StatAlphaMin, StatAlphaMax, AlphaPrior,
//   AlphaMin, AlphaMax, TooSmall, TooLarge, InfProb,
//   [the alignment is re-read here from DataFileSpec]
//   SaveEvery, StopAfter, HowManySaved, BurnIn, InitBeta, FinalBeta, BetaStep,
//   BurnInDone, Beta, MSMode, RAS/SUB/BPI/TOPO model-switch weights,
//   E = MoveTypeNumber, E x (type, tuning, repeats, count),
//   the five out-of-range counters, E x (calls, success sum, seconds),
//   doChrono, doCheckBPcd, BPmodel, Kessamodel, Dumramodel, doMappSamp,
//   ChainName again, the four breakpoint counters, HPmeanNbBPburnin,
//   HPmeanNbBPdecrementEach, loopOverHPmeanNbBP, nbBPprior, HPnbBPprior,
//   MarkovOrder, HPmeanNbBPincrement, HPmeanNbBPstep,
//   the state record of currentState, and a trailing int 0.
//
// The reader checks every count, index and enumeration before it is used and
// reports a record that ends early as truncated.

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace {

const std::string kReadError = "error while reading MCParameters : ";

// Reads the fields of one record, each checked as it is read.
class RecordReader {
 public:
  // The stream is held by reference and must outlive the reader. The chain name is a copy, so
  // messages keep the name the caller asked for after the record has overwritten ChainName.
  RecordReader(icstream& is, std::string chain) : is_(is), chain_(std::move(chain)) {}

  void Field(int& value, const char* name) {
    is_ >> value;
    Check(name);
  }
  void Field(double& value, const char* name) {
    is_ >> value;
    Check(name);
    // A NaN would slip through later tests such as "below 0", because comparisons with it are
    // false, so it is stopped here for every double in the record.
    if (!std::isfinite(value)) Refuse(name, "not a finite number");
  }
  void Field(std::string& value, const char* name) {
    is_ >> value;
    Check(name);
  }

  // Both limits are inclusive: BurnInDone, read with 0 and 2, accepts 2 and refuses 3. The default
  // upper limit is the largest 4-byte int, which leaves just the lower limit in force. The value
  // is already stored in its target when the test runs, so a refusal must not return to the
  // caller.
  void Int(int& value, const char* name, int atLeast, int atMost = 2147483647) {
    Field(value, name);
    if (value < atLeast || value > atMost) {
      Refuse(name, std::to_string(value) + " is not between " + std::to_string(atLeast) + " and " +
                       std::to_string(atMost));
    }
  }

  void Flag(int& value, const char* name) { Int(value, name, 0, 1); }

  // Switch fields take the numbers of No and Yes and nothing else; the cast happens after OneOf
  // has matched the raw number.
  void Enum(Switch& value, const char* name) { value = static_cast<Switch>(OneOf(name, {No, Yes})); }

  // Reads into a plain int first, so an unlisted number never reaches the enumeration, and the
  // target keeps its old value until a match is found. The list belongs to the field, not to the
  // type: Exponential is accepted for LengthPrior but refused for RatePrior, although both lists
  // contain Flat.
  template <typename E>
  void Enum(E& value, const char* name, std::initializer_list<E> allowed) {
    int raw;
    Field(raw, name);
    for (E e : allowed) {
      if (raw == static_cast<int>(e)) {
        value = e;
        return;
      }
    }
    Refuse(name, "the value " + std::to_string(raw) + " is not one this field can hold");
  }

  // Callers rely on this not returning: OneOf and the Enum template have no fallback after it, and
  // the read loops would otherwise carry on with a bad value.
  [[noreturn]] void Refuse(const char* name, const std::string& why) {
    Fatal(kReadError + "the parameter record of chain " + chain_ + " holds a bad " + name + ": " +
          why + "\n");
  }

 private:
  int OneOf(const char* name, std::initializer_list<int> allowed) {
    int raw;
    Field(raw, name);
    for (int a : allowed) {
      if (raw == a) return raw;
    }
    Refuse(name, "the value " + std::to_string(raw) + " is not one this field can hold");
  }

  // The stream fails once a read runs past the end of the file.
  void Check(const char* name) {
    // Tested after each read, so the name in the message is that of the first field that could not
    // be read in full.
    if (!is_) {
      Fatal(kReadError + "the parameter record of chain " + chain_ + " is truncated (it ends in " +
            name + ")\n");
    }
  }

  icstream& is_;
  std::string chain_;
};

}  // namespace

// The fields have no tags or lengths, so this order and these types must match operator>> exactly.
// A field added, dropped or resized on one side alone shifts every later value; change both
// operators together, along with the version numbers that the reader compares.
ocstream& operator<<(ocstream& os, MCParameters& p) {
  // Tested before the first byte goes out, because the state is dereferenced near the end and a
  // failure there would leave half a record behind.
  if (!p.currentState) {
    Fatal("error : the parameter record of chain " + p.ChainName + " needs its model state\n");
  }
  os << p.Version << p.SubVersion << p.DataFileSpec << p.ChainName;
  os << p.Normalise << p.SavePartialLogLikelihoods << p.ModeFastCompute << p.RefFastCompute;
  os << p.StorePartialLikelihoods;
  os << p.LengthPrior << p.LengthMin << p.LengthMax;
  os << p.RatePrior << p.RateMin << p.RateMax;
  os << p.GammaMin << p.GammaMax << p.GammaNcat;
  os << p.RefStatPrior << p.ModeStatPrior;
  os << p.StatMin << p.StatMax << p.StatAlphaMin << p.StatAlphaMax;
  os << p.AlphaPrior << p.AlphaMin << p.AlphaMax;
  os << p.TooSmall << p.TooLarge << p.InfProb;
  os << p.SaveEvery << p.StopAfter << p.HowManySaved << p.BurnIn;
  os << p.InitBeta << p.FinalBeta << p.BetaStep << p.BurnInDone << p.Beta;
  os << p.MSMode << p.RASModelSwitch << p.SUBModelSwitch << p.BPIModelSwitch << p.TOPOModelSwitch;
  // The count goes ahead of both loops below, since the reader needs it to know how many entries
  // to take.
  os << p.MoveTypeNumber;
  for (int k = 0; k < p.MoveTypeNumber; k++) {
    os << p.MoveTypeArray[k] << p.deltaArray[k] << p.NIterationArray[k] << p.NArray[k];
  }
  os << p.RateInfCount << p.StatInfCount << p.LengthInfCount << p.LogProbInfCount
     << p.SwitchModeStatOutOfRangeCount;
  // A second pass over the same entries. With two entries the record holds the schedule of 0, the
  // schedule of 1, the five counters, then the statistics of 0 and of 1; merging the two loops
  // would change the layout.
  for (int k = 0; k < p.MoveTypeNumber; k++) {
    os << p.NCallArray[k] << p.SuccessArray[k] << p.TimeArray[k];
  }
  os << p.doChrono << p.doCheckBPcd;
  os << p.BPmodel << p.Kessamodel << p.Dumramodel << p.doMappSamp;
  os << p.ChainName;
  os << p.nbAcceptedCreateBP << p.nbAcceptedDeleteBP << p.nbRefusedCreateBP << p.nbRefusedDeleteBP;
  os << p.HPmeanNbBPburnin << p.HPmeanNbBPdecrementEach;
  os << p.loopOverHPmeanNbBP << p.nbBPprior << p.HPnbBPprior << p.MarkovOrder;
  os << p.HPmeanNbBPincrement << p.HPmeanNbBPstep;
  os << *p.currentState;
  // Gives the reader a fixed value to find after the state record, whose length it cannot check
  // otherwise.
  os << 0;
  return os;
}

icstream& operator>>(icstream& is, MCParameters& p) {
  // Without this test a file that failed to open would be reported as a record truncated at
  // Version.
  if (!is.is_open()) {
    Fatal(kReadError + "cannot open the parameter record of chain " + p.ChainName + "\n");
  }
  const std::string givenName = p.ChainName;  // the record replaces it below
  RecordReader in(is, givenName);

  // Read into locals so that p keeps its own numbers for the comparison. Both must be equal; a
  // record with a different SubVersion is refused too, before any of its other fields is
  // interpreted.
  int version;
  int subversion;
  in.Field(version, "Version");
  in.Field(subversion, "SubVersion");
  if (version != p.Version || subversion != p.SubVersion) {
    Fatal(is.FileName() + ": error while reading MCParameters : do not recognise the program version\nread " +
          std::to_string(version) + "." + std::to_string(subversion) + " instead of " +
          std::to_string(p.Version) + "." + std::to_string(p.SubVersion) + "\n");
  }

  in.Field(p.DataFileSpec, "DataFileSpec");
  in.Field(p.ChainName, "ChainName");
  in.Enum(p.Normalise, "Normalise");
  in.Enum(p.SavePartialLogLikelihoods, "SavePartialLogLikelihoods");
  in.Enum(p.ModeFastCompute, "ModeFastCompute");
  in.Enum(p.RefFastCompute, "RefFastCompute");
  in.Flag(p.StorePartialLikelihoods, "StorePartialLikelihoods");
  in.Enum(p.LengthPrior, "LengthPrior", {Flat, PowerLaw, Exponential});
  in.Field(p.LengthMin, "LengthMin");
  in.Field(p.LengthMax, "LengthMax");
  in.Enum(p.RatePrior, "RatePrior", {Flat, GammaInv, Dirichlet});
  in.Field(p.RateMin, "RateMin");
  in.Field(p.RateMax, "RateMax");
  in.Field(p.GammaMin, "GammaMin");
  in.Field(p.GammaMax, "GammaMax");
  in.Int(p.GammaNcat, "GammaNcat", 0, 1000);
  in.Enum(p.RefStatPrior, "RefStatPrior", {Flat, MultiGamma});
  in.Enum(p.ModeStatPrior, "ModeStatPrior", {Flat, MultiGamma});
  in.Field(p.StatMin, "StatMin");
  in.Field(p.StatMax, "StatMax");
  in.Field(p.StatAlphaMin, "StatAlphaMin");
  in.Field(p.StatAlphaMax, "StatAlphaMax");
  in.Enum(p.AlphaPrior, "AlphaPrior", {Flat});
  in.Field(p.AlphaMin, "AlphaMin");
  in.Field(p.AlphaMax, "AlphaMax");
  in.Field(p.TooSmall, "TooSmall");
  in.Field(p.TooLarge, "TooLarge");
  in.Field(p.InfProb, "InfProb");

  // The alignment is not in the record: it is read again from its file.
  try {
    // This has to follow DataFileSpec, and it comes before CreateStates, so the states are built
    // from an object that already has its alignment. No bytes of the record are consumed here.
    p.ReadDataFromFile(p.DataFileSpec);
  } catch (int) {
    // Handles a read that throws an int; exceptions of other types pass through. ChainName is by
    // now the name stored in the record, which may differ from the one in the reader's other
    // messages.
    Fatal(kReadError + "cannot read the data file " + p.DataFileSpec +
          " named in the parameter record of chain " + p.ChainName + "\n");
  }

  in.Int(p.SaveEvery, "SaveEvery", 1);
  in.Int(p.StopAfter, "StopAfter", -1);
  in.Int(p.HowManySaved, "HowManySaved", 0);
  in.Int(p.BurnIn, "BurnIn", 0);
  in.Field(p.InitBeta, "InitBeta");
  in.Field(p.FinalBeta, "FinalBeta");
  in.Field(p.BetaStep, "BetaStep");
  in.Int(p.BurnInDone, "BurnInDone", 0, 2);  // burn-in, stepping, final phase
  in.Field(p.Beta, "Beta");
  in.Enum(p.MSMode, "MSMode", {None, Thermo, RAS, SUB, BPI, TOPO});
  in.Field(p.RASModelSwitch, "RASModelSwitch");
  in.Field(p.SUBModelSwitch, "SUBModelSwitch");
  in.Field(p.BPIModelSwitch, "BPIModelSwitch");
  in.Field(p.TOPOModelSwitch, "TOPOModelSwitch");
  // The upper limit matters before the loops start: k indexes the per-entry arrays directly, and a
  // count taken unchecked from the file could run past them.
  in.Int(p.MoveTypeNumber, "MoveTypeNumber", 0, MaxMoveTypeNumber);
  for (int k = 0; k < p.MoveTypeNumber; k++) {
    int type;
    // The type later indexes the table in MoveTypes.cpp without a check, so the last accepted
    // number is ConstMoveTypeNumber - 1.
    in.Int(type, "MoveTypeArray entry", 0, ConstMoveTypeNumber - 1);
    p.MoveTypeArray[k] = static_cast<MoveType>(type);
    in.Field(p.deltaArray[k], "deltaArray entry");
    // For a back entry the tuning value is a distance that the walk casts to int: a back at index
    // 5 with value 3 resumes at entry 2. The range keeps that cast defined and the jump from going
    // forward. A distance beyond the start is accepted, because the walk clamps it to entry 0.
    if (type == back && (p.deltaArray[k] < 0 || p.deltaArray[k] > MaxMoveTypeNumber)) {
      in.Refuse("deltaArray entry", "a back entry must go back over 0 to " +
                                        std::to_string(MaxMoveTypeNumber) + " entries");
    }
    // Zero is a valid repeat count: an ordinary entry then runs no moves, and a back entry lets
    // the walk pass without looping.
    in.Int(p.NIterationArray[k], "NIterationArray entry", 0);
    in.Int(p.NArray[k], "NArray entry", 0);
  }
  in.Int(p.RateInfCount, "RateInfCount", 0);
  in.Int(p.StatInfCount, "StatInfCount", 0);
  in.Int(p.LengthInfCount, "LengthInfCount", 0);
  in.Int(p.LogProbInfCount, "LogProbInfCount", 0);
  in.Int(p.SwitchModeStatOutOfRangeCount, "SwitchModeStatOutOfRangeCount", 0);
  // Uses the MoveTypeNumber read above, mirroring the writer's second loop.
  for (int k = 0; k < p.MoveTypeNumber; k++) {
    in.Int(p.NCallArray[k], "NCallArray entry", 0);
    in.Field(p.SuccessArray[k], "SuccessArray entry");
    in.Field(p.TimeArray[k], "TimeArray entry");
    // Field has already refused NaN and infinity, so these two comparisons leave finite values of
    // 0 or more.
    if (p.SuccessArray[k] < 0 || p.TimeArray[k] < 0)
      in.Refuse("statistics entry", "a success sum or a time below 0");
  }
  in.Flag(p.doChrono, "doChrono");
  in.Flag(p.doCheckBPcd, "doCheckBPcd");
  in.Enum(p.BPmodel, "BPmodel");
  in.Enum(p.Kessamodel, "Kessamodel");
  in.Enum(p.Dumramodel, "Dumramodel");
  in.Enum(p.doMappSamp, "doMappSamp");
  // The name comes a second time and replaces the first, so this is the one p keeps.
  in.Field(p.ChainName, "ChainName");
  in.Int(p.nbAcceptedCreateBP, "nbAcceptedCreateBP", 0);
  in.Int(p.nbAcceptedDeleteBP, "nbAcceptedDeleteBP", 0);
  in.Int(p.nbRefusedCreateBP, "nbRefusedCreateBP", 0);
  in.Int(p.nbRefusedDeleteBP, "nbRefusedDeleteBP", 0);
  in.Int(p.HPmeanNbBPburnin, "HPmeanNbBPburnin", 0);
  in.Int(p.HPmeanNbBPdecrementEach, "HPmeanNbBPdecrementEach", 0);
  in.Enum(p.loopOverHPmeanNbBP, "loopOverHPmeanNbBP");
  in.Enum(p.nbBPprior, "nbBPprior", {Uniform, Poisson});
  in.Enum(p.HPnbBPprior, "HPnbBPprior", {Flat, Exponential});
  in.Int(p.MarkovOrder, "MarkovOrder", 0, 1);
  in.Enum(p.HPmeanNbBPincrement, "HPmeanNbBPincrement");
  in.Field(p.HPmeanNbBPstep, "HPmeanNbBPstep");

  // Built once all the parameters are in place. The record fills currentState alone; nextState
  // stays as constructed until Update clones currentState into it, so Update must run before any
  // move is tried.
  p.CreateStates();
  // The state record's own refusals name the file it is embedded in.
  p.currentState->RecordFileName = "the parameter record of chain " + givenName;
  is >> *p.currentState;
  // The label describes the embedded read only; left set, it would attribute a later refusal to
  // this record.
  p.currentState->RecordFileName.clear();

  int trailer;
  in.Field(trailer, "the trailing 0");
  // Another value here means that reader and record fell out of step somewhere before, even though
  // each field passed its own check.
  if (trailer != 0)
    Fatal(is.FileName() + ": error in MCParameters::icstream\n(the record ends with " + std::to_string(trailer) +
          " where 0 marks its end)\n");
  return is;
}

// A dump for people, not a counterpart of operator>>: it carries labels, leaves out the move
// schedule and is written to a text stream, so its lines can change without affecting stored
// chains.
otstream& operator<<(otstream& os, MCParameters& p) {
  os << "beware : this output is not up to date ! \n";
  os << "Version : " << p.Version << LINE;
  os << "SubVersion " << p.SubVersion << LINE;
  os << "Data file : " << p.DataFileSpec << LINE;
  os << "Normalise " << p.Normalise << LINE;
  os << "Save Partials " << p.SavePartialLogLikelihoods << LINE;
  os << "Mode fast Compute " << p.ModeFastCompute << LINE;
  os << "Ref Fast Compute " << p.RefFastCompute << LINE;
  os << "Length Prior " << p.LengthPrior << LINE;
  os << "LengtMin " << p.LengthMin << LINE;
  os << "Length Max " << p.LengthMax << LINE;
  os << "Rate Prior " << p.RatePrior << LINE;
  os << "Rate Min " << p.RateMin << LINE;
  os << "Rate Max " << p.RateMax << LINE;
  os << "Gamma Min " << p.GammaMin << LINE;
  os << "Gamma Max " << p.GammaMax << LINE;
  os << "Ref stat Prior " << p.RefStatPrior << LINE;
  os << "Mode Stat Prior " << p.ModeStatPrior << LINE;
  os << "StatMin " << p.StatMin << LINE;
  os << "StatMax " << p.StatMax << LINE;
  os << "StatAlphaMin " << p.StatAlphaMin << LINE;
  os << "StatAlphaMax " << p.StatAlphaMax << LINE;
  os << "Alpha Prior " << p.AlphaPrior << LINE;
  os << "Alpha Min " << p.AlphaMin << LINE;
  os << "Alpha Max " << p.AlphaMax << LINE;
  os << "Too Small " << p.TooSmall << LINE;
  os << "Too Large " << p.TooLarge << LINE;
  os << "InfProb " << p.InfProb << LINE;
  os << "SaveEvery " << p.SaveEvery << LINE;
  os << "StopAfter " << p.StopAfter << LINE;
  os << "HowManySaved " << p.HowManySaved << LINE;
  os << "BurnIn" << p.BurnIn << LINE;
  os << "InitBeta " << p.InitBeta << LINE;
  os << "FinalBeta " << p.FinalBeta << LINE;
  os << "BetaStep " << p.BetaStep << LINE;
  os << "BrunInDone " << p.BurnInDone << LINE;
  os << "Beta " << p.Beta << LINE;
  os << "MSMode " << static_cast<int>(p.MSMode) << LINE;
  os << "RASModelSwitch " << p.RASModelSwitch << LINE;
  os << "SUBModelSwitch " << p.SUBModelSwitch << LINE;
  os << "BPIModelSwitch " << p.BPIModelSwitch << LINE;
  os << "TOPOModelSwitch " << p.TOPOModelSwitch << LINE;
  os << "RateInfCount " << p.RateInfCount << LINE;
  os << "StatInfCount " << p.StatInfCount << LINE;
  os << "LengthInfCount " << p.LengthInfCount << LINE;
  os << "LogProbInfCount " << p.LogProbInfCount << LINE;
  os << "SwitchModeOutOfRangeCount " << p.SwitchModeStatOutOfRangeCount << LINE;
  os << "statistics : not yet implemented\n";
  // Unlike the binary writer, the dump accepts a chain without a state and leaves that part out.
  if (p.currentState) os << *p.currentState;
  return os;
}
