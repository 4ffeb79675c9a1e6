// The two model states of a chain: nextState, on which every move is tried,
// and currentState, the backup from which a rejected move is undone. After
// Update (and after every move) the two are equal.

#include <memory>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace {

// Reset and Update work on both states; an init file without "InitState"
// leaves none, which is reported here rather than followed by a crash.
void RequireStates(const MCParameters& p) {
  if (!p.currentState || !p.nextState) {
    Fatal("error : chain " + p.ChainName +
          " has no model state: its init file has no \"InitState\" section\n");
  }
}

}  // namespace

void MCParameters::CreateStates() {
  currentState = std::make_unique<Quorvane>(this);
  nextState = std::make_unique<Quorvane>(this);
}

void MCParameters::Reset() {
  RequireStates(*this);
  for (int k = 0; k < MoveTypeNumber; k++) {
    SuccessArray[k] = 0;
    NCallArray[k] = 0;
    TimeArray[k] = 0;
  }
  RateInfCount = 0;
  StatInfCount = 0;
  LengthInfCount = 0;
  LogProbInfCount = 0;
  SwitchModeStatOutOfRangeCount = 0;
  HowManySaved = 0;
  switch (MSMode) {
    case Thermo:
      Beta = InitBeta;
      break;
    case RAS:
      RASModelSwitch = InitBeta;
      break;
    case SUB:
      SUBModelSwitch = InitBeta;
      break;
    case BPI:
      BPIModelSwitch = InitBeta;
      break;
    case TOPO:
      TOPOModelSwitch = InitBeta;
      break;
    case None:
      break;
  }
  Update();
}

void MCParameters::Update() {
  RequireStates(*this);
  currentState->SetBeta(Beta);
  nextState->SetBeta(Beta);
  currentState->StorePartialLikelihoods = StorePartialLikelihoods;
  nextState->StorePartialLikelihoods = StorePartialLikelihoods;
  if (StorePartialLikelihoods != 0) {
    currentState->CreatePartialLikelihoods();
    nextState->CreatePartialLikelihoods();
  }
  nextState->Clone(*currentState, 1);
  if (MSMode == TOPO) {
    // Copy the second trees too, then put both main trees back in front.
    nextState->SwapTree();
    currentState->SwapTree();
    nextState->Clone(*currentState, 1);
    nextState->SwapTree();
    currentState->SwapTree();
  }
  currentState->Update();
  nextState->Update();
}

void MCParameters::SetInitTree(Tree& tree) {
  RequireStates(*this);
  currentState->SetTree(tree);
}
