#ifndef MCPARAMETERS_H
#define MCPARAMETERS_H

// The run parameters of one chain: the alignment and its per-site tables, the
// model and prior settings, the move schedule with its running statistics, the
// model-switch settings, the out-of-range counters, the chain's name and
// directory, the optional diagnostic files, and the two model states.
//
// Where the pieces live:
//   MCParameters.cpp             constructors, destructor, SetPath
//   MCParametersInitFile.cpp     init-file keywords and the move schedule entries
//   MCParametersWalk.cpp         checkBackMove and one walk over the schedule
//   MCParametersAlignment.cpp    Nexus / Phylip / pseudo-data readers, per-site tables
//   MCParametersNexusWriter.cpp  the two Nexus writers and CVplugCheckData
//   MCParametersRecord.cpp       the binary parameter record and the text dump
//   MCParametersDiagnostics.cpp  timing and breakpoint-counter files
//   MCParametersStates.cpp       creation, Reset, Update and release of the two states
//   MCParametersStateWalk.cpp    the states' mapping and energy operations for the walk
//   SubMatrixFromParameters.cpp  the rate matrix built on the run parameters
//
// Layout of the alignment tables (all indexed [taxon][site] or [site][state]):
//   Data[taxon][site]     state index 0 .. Nstate-1, or -1 for '-', 'X', '?'
//   ZipData[taxon][site]  index in the site's compressed alphabet, or -1
//   Orbit[site][state]    1 when the state is seen at the site
//   Indices[site][l]      real state of compressed index l (first OrbitSize[site] used)
// The model states read these through their MCParameters pointer and never own them.

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Chrono.h"
#include "Constants.h"
#include "QuorvStream.h"
#include "mystream.h"

class Quorvane;
class Tree;

class MCParameters {
 public:
  // ---- record identity
  int Version;
  int SubVersion;

  // ---- alignment
  std::string DataFileSpec;
  int Ntaxa;
  int Nnode;
  int Nsite;
  std::vector<std::string> SpeciesNames;
  std::vector<std::vector<int>> Data;
  std::vector<double> EmpiricalFreq;

  // ---- settings
  Switch DeleteConstant;  // declared only: nothing sets or reads it
  Switch Normalise;
  Switch SavePartialLogLikelihoods;
  Switch ModeFastCompute;
  Switch RefFastCompute;
  Switch BPmodel;
  Switch Kessamodel;
  Switch Dumramodel;
  Switch doMappSamp;
  Switch doSimulation;
  Switch doSimulNUC;

  // ---- diagnostics (timing and breakpoint-counter files)
  int doChrono;
  int doCheckBPcd;
  Chrono pruningChrono;
  Chrono BPcreateChrono;
  Chrono BPdeleteChrono;
  Chrono BPAbscisseMoveChrono;
  Chrono BPstationaryMoveChrono;
  // Handles are null until opened; every writer and every close skips a null handle.
  std::unique_ptr<std::ofstream> os_pruningChrono;
  std::unique_ptr<std::ofstream> os_BPcreateChrono;
  std::unique_ptr<std::ofstream> os_BPdeleteChrono;
  std::unique_ptr<std::ofstream> os_BPAbscisseMoveChrono;
  std::unique_ptr<std::ofstream> os_BPstationaryMoveChrono;
  std::unique_ptr<std::ofstream> os_nbBP_forEach_HPmeanNbBP;  // opened and closed by the chain driver

  // ---- identity
  std::string ChainName;

  // ---- breakpoint creation / deletion statistics
  int nbAcceptedCreateBP;
  int nbAcceptedDeleteBP;
  int nbRefusedCreateBP;
  int nbRefusedDeleteBP;
  std::unique_ptr<std::ofstream> os_Ca;
  std::unique_ptr<std::ofstream> os_Cr;
  std::unique_ptr<std::ofstream> os_Da;
  std::unique_ptr<std::ofstream> os_Dr;
  std::unique_ptr<std::ofstream> os_CaDr_CrDa;
  std::unique_ptr<std::ofstream> os_tryCDRatio;

  // ---- stepping of the breakpoint-number hyperparameter (chain driver)
  Switch loopOverHPmeanNbBP;
  Switch HPmeanNbBPincrement;
  double HPmeanNbBPstep;
  int HPmeanNbBPburnin;
  int HPmeanNbBPdecrementEach;

  // ---- priors
  InitMode nbBPprior;
  Prior HPnbBPprior;
  int MarkovOrder;
  Prior LengthPrior;
  double LengthMin;
  double LengthMax;
  Prior RatePrior;
  double RateMin;
  double RateMax;
  double GammaMin;
  double GammaMax;
  Prior ModeStatPrior;
  Prior RefStatPrior;
  double StatMin;
  double StatMax;
  double StatAlphaMin;
  double StatAlphaMax;
  Prior AlphaPrior;
  double AlphaMin;
  double AlphaMax;
  double BetaMin;  // declared only
  double BetaMax;  // declared only

  // ---- numerics
  double TooSmall;
  double TooLarge;
  double InfProb;

  // ---- move schedule: MaxMoveTypeNumber slots each, the first MoveTypeNumber in use
  int MoveTypeNumber;
  std::vector<MoveType> MoveTypeArray;
  std::vector<int> NIterationArray;  // repeats (back entry: extra passes)
  std::vector<double> deltaArray;    // tuning value (back entry: entries to go back over)
  std::vector<int> NArray;           // count argument

  // ---- run
  int SaveEvery;
  int StopAfter;
  int HowManySaved;

  // ---- model switch
  ModelSwitchMode MSMode;
  int BurnIn;
  double RASModelSwitch;
  double SUBModelSwitch;
  double BPIModelSwitch;
  double TOPOModelSwitch;
  double InitBeta;
  double FinalBeta;
  double BetaStep;
  int BurnInDone;
  double Beta;

  // ---- out-of-range counters
  int RateInfCount;
  int StatInfCount;
  int LengthInfCount;
  int LogProbInfCount;
  int SwitchModeStatOutOfRangeCount;

  // ---- schedule statistics (MaxMoveTypeNumber slots each)
  std::vector<int> NCallArray;
  std::vector<double> TimeArray;
  std::vector<double> SuccessArray;

  // ---- the two model states, owned
  std::unique_ptr<Quorvane> currentState;
  std::unique_ptr<Quorvane> nextState;

  // ---- per-site compressed alphabets (built by RegisterWithData)
  std::vector<std::vector<int>> Orbit;  // Boolean per state
  std::vector<int> OrbitSize;
  std::vector<int> ZipSize;
  std::vector<std::vector<int>> Indices;
  std::vector<std::vector<int>> ZipData;
  int* ConstantState;  // declared only: nothing sets or reads it

  int DataOK;
  double SpeedFactor;
  MultiplicativeResampling Resampling;
  int StorePartialLikelihoods;
  std::string Path;
  int Nstate;
  const char* Alphabet;
  int GammaNcat;

  // ---- construction (MCParameters.cpp)
  MCParameters();
  explicit MCParameters(std::string chainName);
  ~MCParameters();
  MCParameters(const MCParameters&) = delete;
  MCParameters& operator=(const MCParameters&) = delete;

  void SetPath(std::string path);

  // ---- init file (MCParametersInitFile.cpp)
  void InitFromFile(std::string filename);
  void ReadMoveType(itstream& is);
  // Refuses (message naming the init file, the entry and the rule, status 1)
  // a schedule entry whose values its move cannot run with on currentState,
  // by the rules of the move table; InitFromFile runs it once the state is read.
  void CheckSchedule() const;

  // ---- schedule walk (MCParametersWalk.cpp)
  // What one pass of the schedule asks of the two model states. The walk itself
  // knows only these four operations, so it can be run on anything that
  // provides them; Move() gives it the model states' own operations.
  struct ScheduleOperations {
    // nextState tries one move of the given type, tuning value and count with
    // currentState as backup; returns the move's success (0 .. 1).
    std::function<double(MoveType, double, int)> runMove;
    // nextState holds a sampled substitution mapping (its isInitFULLmapp).
    std::function<bool()> holdsMapping;
    // Delete the mapping of nextState, then of currentState.
    std::function<void()> deleteMappings;
    // Draw a mapping on nextState, clone it into currentState, copy the site rates.
    std::function<void()> drawMapping;
    // Mark nextState's energies stale, recompute them and copy them into currentState.
    std::function<void()> refreshEnergies;
  };
  void checkBackMove();
  // True when a sampled history's density scores this chain's target: power
  // 1 and every model-switch weight 0 or 1. Otherwise the walk holds none.
  bool HistoriesScoreTheTarget() const;
  void MoveWith(const ScheduleOperations& operations);
  // The mapping and energy operations of the two model states
  // (MCParametersStateWalk.cpp); runMove is left empty for the caller.
  ScheduleOperations StateScheduleOperations();
  // One pass of the schedule on the model states. Defined with the moves
  // (sources/moves), next to Quorvane::Move, as:
  //   ScheduleOperations ops = StateScheduleOperations();
  //   ops.runMove = [this](MoveType t, double d, int n) {
  //     return nextState->Move(t, d, n, currentState.get()); };
  //   MoveWith(ops);
  void Move();

  // ---- alignment (MCParametersAlignment.cpp, MCParametersNexusWriter.cpp)
  void ReadDataFromFile(std::string spec);
  void ReadNexus();
  void ReadPhylip();
  void readSimulationSize(itstream& is);
  void RegisterWithData();
  void WriteDataToFile(std::string filename, const int* mask);
  void WriteDataToFile(std::string filename, int N1, int N2);
  void CVplugCheckData(std::string spec);

  // ---- diagnostic files (MCParametersDiagnostics.cpp)
  void openChronoFiles();
  void reopenChronoFiles();
  void closeChronoFiles();
  void deleteChronoFiles();
  void openCheckBPcreateDeleteFiles();
  void reopenCheckBPcreateDeleteFiles();
  void closeCheckBPcreateDeleteFiles();
  void deleteCheckBPcreateDeleteFiles();
  // Line writers used by the likelihood and the breakpoint moves; they write only
  // when their flag is 1, ChainName is not "noChainName" and the file is open.
  void writeChronoLine(std::ofstream* os, Chrono& timer);
  void writeCheckBPcreateDeleteLines();

  // ---- the two model states (MCParametersStates.cpp)
  void CreateStates();  // currentState, then nextState, on this object
  void Reset();
  void Update();
  void SetInitTree(Tree& tree);
  Quorvane* GetCurrentState() { return currentState.get(); }
  Quorvane* GetNextState() { return nextState.get(); }

 private:
  void SetDefaults();
  std::string OpenName(const std::string& spec) const;  // Path + spec unless spec is absolute
  void ClearAlignment();
  void AllocateSiteTables();
  void RemoveAllMissingSites();
  void ComputeEmpiricalFrequencies();
  // Reads the name and the Nsite characters of taxon i of data file `file`
  // into new rows of SpeciesNames and Data, refusing a file that ends first.
  // A character outside the alphabet is handed to unknown(site, character)
  // and kept as -2.
  void ReadTaxonRow(std::istream& is, const std::string& file, int i,
                    const std::function<void(int, char)>& unknown);
  // Builds the site tables of a matrix read whole from data file `file`, once
  // the sites missing in every taxon are dropped (counted on standard error
  // when reportDropped); a matrix left with no site is refused.
  void FinishAlignment(const std::string& file, bool reportDropped);
  // An alignment that only an init file declares (pseudo data, "Data") is
  // built at once: its size is checked first, so that no number can make the
  // program allocate without limit. Returns an empty string or the reason.
  static std::string DeclaredSizeRefusal(long long ntaxa, long long nsite);

  std::string InitFileName;  // the init file being read, named in its error messages
};

// Parameter record <chain>.param and text dump (MCParametersRecord.cpp).
ocstream& operator<<(ocstream& os, MCParameters& param);
icstream& operator>>(icstream& is, MCParameters& param);
otstream& operator<<(otstream& os, MCParameters& param);

#endif
