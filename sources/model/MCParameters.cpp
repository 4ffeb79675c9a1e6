// Construction of the run parameters: every setting at its default, no
// alignment, no states, an empty schedule of MaxMoveTypeNumber slots.

#include "MCParameters.h"

#include <utility>

#include "Quorvane.h"

MCParameters::MCParameters() : ChainName("noChainName") { SetDefaults(); }

MCParameters::MCParameters(std::string chainName) : ChainName(std::move(chainName)) { SetDefaults(); }

void MCParameters::SetDefaults() {
  Version = 2;
  SubVersion = 3;

  DataFileSpec.clear();
  // Sizes and counters that only an alignment, Reset or the record fill are
  // cleared here so that nothing is ever read uninitialised.
  Ntaxa = 0;
  Nnode = 0;
  Nsite = 0;
  Nstate = 0;
  Alphabet = nullptr;
  SpeedFactor = 0;
  HowManySaved = 0;
  RateInfCount = StatInfCount = LengthInfCount = LogProbInfCount = 0;
  SwitchModeStatOutOfRangeCount = 0;

  DeleteConstant = No;
  Normalise = DefaultNormalise;
  SavePartialLogLikelihoods = DefaultSavePartialLogLikelihoods;
  ModeFastCompute = DefaultModeFastCompute;
  RefFastCompute = DefaultRefFastCompute;
  BPmodel = DefaultBPmodel;
  Kessamodel = No;
  Dumramodel = No;
  doMappSamp = No;
  doSimulation = No;
  doSimulNUC = No;

  doChrono = 0;
  doCheckBPcd = 0;
  pruningChrono.Reset();
  BPcreateChrono.Reset();
  BPdeleteChrono.Reset();
  BPAbscisseMoveChrono.Reset();
  BPstationaryMoveChrono.Reset();

  nbAcceptedCreateBP = nbAcceptedDeleteBP = nbRefusedCreateBP = nbRefusedDeleteBP = 0;

  loopOverHPmeanNbBP = No;
  HPmeanNbBPincrement = Yes;
  HPmeanNbBPstep = 1.0;
  HPmeanNbBPburnin = 0;
  HPmeanNbBPdecrementEach = 0;

  nbBPprior = Uniform;
  HPnbBPprior = Exponential;
  MarkovOrder = 0;
  LengthPrior = DefaultLengthPrior;
  LengthMin = DefaultLengthMin;
  LengthMax = DefaultLengthMax;
  RatePrior = DefaultRatePrior;
  RateMin = DefaultRateMin;
  RateMax = DefaultRateMax;
  GammaMin = DefaultGammaMin;
  GammaMax = DefaultGammaMax;
  ModeStatPrior = DefaultModeStatPrior;
  RefStatPrior = DefaultRefStatPrior;
  StatMin = DefaultStatMin;
  StatMax = DefaultStatMax;
  StatAlphaMin = DefaultStatAlphaMin;
  StatAlphaMax = DefaultStatAlphaMax;
  AlphaPrior = DefaultAlphaPrior;
  AlphaMin = DefaultAlphaMin;
  AlphaMax = DefaultAlphaMax;
  BetaMin = 0;
  BetaMax = 0;

  TooSmall = DefaultTooSmall;
  TooLarge = DefaultTooLarge;
  InfProb = DefaultInfProb;

  MoveTypeNumber = 0;
  MoveTypeArray.assign(MaxMoveTypeNumber, Global);
  NIterationArray.assign(MaxMoveTypeNumber, 0);
  deltaArray.assign(MaxMoveTypeNumber, 0.0);
  NArray.assign(MaxMoveTypeNumber, 0);
  NCallArray.assign(MaxMoveTypeNumber, 0);
  TimeArray.assign(MaxMoveTypeNumber, 0.0);
  SuccessArray.assign(MaxMoveTypeNumber, 0.0);

  SaveEvery = 100;
  StopAfter = -1;

  MSMode = DefaultModelSwitchMode;
  BurnIn = 0;
  RASModelSwitch = DefaultRASModelSwitch;
  SUBModelSwitch = DefaultSUBModelSwitch;
  BPIModelSwitch = 0.0;
  TOPOModelSwitch = 0.0;
  InitBeta = 0.0;
  FinalBeta = 1.0;
  BetaStep = 0.0;
  BurnInDone = 0;
  Beta = DefaultInvTemp;

  ConstantState = nullptr;
  DataOK = 0;
  Resampling = ExpoResampling;
  StorePartialLikelihoods = 0;
  Path = "./";
  GammaNcat = 0;
}

MCParameters::~MCParameters() {
  // The states go first: they read the alignment and settings while they are
  // being torn down.
  currentState.reset();
  nextState.reset();
  if (doCheckBPcd == 1) {
    closeCheckBPcreateDeleteFiles();
    deleteCheckBPcreateDeleteFiles();
  }
  if (doChrono == 1) {
    closeChronoFiles();
    deleteChronoFiles();
  }
  // The alignment, the per-site tables and the schedule arrays are containers
  // and go with the object.
}

void MCParameters::SetPath(std::string path) { Path = std::move(path); }

std::string MCParameters::OpenName(const std::string& spec) const {
  if (!spec.empty() && spec[0] == '/') return spec;
  return Path + spec;
}
