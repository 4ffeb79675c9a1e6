#ifndef QUORVSTREAM_H
#define QUORVSTREAM_H

// The shared enumerations of the run and model settings, the table of move
// kinds, and their stream operators. The numeric values are written into the
// binary parameter and state records, so they are part of the file formats
// and must never be renumbered. Each has int as its underlying type, so that a
// value read from a record outside the list is still a valid value (callers
// check the range).
//
// Note: the enumerator `Random` (an InitMode) hides the class `Random` of
// Random.h where both are visible. Qualified calls such as Random::Uniform()
// still work; to seed, write `class Random seeder(seed);`.

#include <iostream>
#include <string>

#include "mystream.h"

enum Switch : int { No = 0, Yes = 1 };

enum InitMode : int {
  Random = 0,
  Uniform = 1,
  Empirical = 2,
  Poisson = 3,
  JTT = 4,
  mtREV = 5,
  WAG = 6,
  dayhoff = 7,
  Fixed = 8,
  Error = 9,
  FlatBPhyperP = 10,
  EmpiricalBPhyperP = 11,
  UniformBPhyperP = 12
};

enum Prior : int {
  Flat = 0,
  PowerLaw = 1,
  GammaInv = 2,
  Dirichlet = 3,
  MultiGamma = 4,
  Exponential = 5,
  OnOff = 6,
  GammaDistributed = 7,
  Dirac = 8,
  GammaMixture = 9,
  AlphaBased = 10,
  BetaBased = 11
};

enum ModelSwitchMode : int { None = 0, Thermo = 1, RAS = 2, SUB = 3, BPI = 4, TOPO = 5 };

enum MultiplicativeResampling : int { ExpoResampling = 0, GammaResampling = 1 };

enum MoveType : int {
  Global = 0,
  Local = 1,
  NodeSliding = 2,
  TreeLength = 3,
  OneBranchLength = 4,
  AllBranchLength = 5,
  DirRate = 6,
  Rate = 7,
  Gamma = 8,
  Pconst = 9,
  RefStationaryM = 10,
  RefStatCenterM = 11,
  RefStatAlphaM = 12,
  ModeStationary = 13,
  ModeStatCenterM = 14,
  ModeStatAlphaM = 15,
  ModeRelativeRate = 16,
  SwitchMode = 17,
  Alpha = 18,
  RefRelativeRate = 19,
  BPcreateDelete = 20,
  BPmoveAbscisse = 21,
  BPmoveStationary = 22,
  beforeRoot = 23,
  BPmoveHPVector = 24,
  BPmoveHPConcentration = 25,
  BPmoveBetaModeBP = 26,
  MeanLengthHP = 27,
  BPnodeSliding = 28,
  BPspr = 29,
  BProot = 30,
  BProotSliding = 31,
  HPmeanNBBP = 32,
  back = 33  // not a move: a schedule entry that sends the walk back
};

const int ConstMoveTypeNumber = 34;
// Their names, moves and value rules: the move table (sources/model/MoveTypes.h).

// Binary records: each enumeration is one 4-byte int; reads store the value
// unchecked (callers validate).
ocstream& operator<<(ocstream& os, InitMode m);
ocstream& operator<<(ocstream& os, Switch s);
ocstream& operator<<(ocstream& os, Prior p);
ocstream& operator<<(ocstream& os, MoveType m);
ocstream& operator<<(ocstream& os, ModelSwitchMode m);
icstream& operator>>(icstream& is, InitMode& m);
icstream& operator>>(icstream& is, Switch& s);
icstream& operator>>(icstream& is, Prior& p);
icstream& operator>>(icstream& is, MoveType& m);
icstream& operator>>(icstream& is, ModelSwitchMode& m);

// Text dumps: the words of the values. A value without a word writes nothing
// (and on an otstream leaves the pending separator as it was).
otstream& operator<<(otstream& os, Switch s);
otstream& operator<<(otstream& os, Prior p);
otstream& operator<<(otstream& os, InitMode m);
std::ostream& operator<<(std::ostream& os, Switch s);
std::ostream& operator<<(std::ostream& os, Prior p);
std::ostream& operator<<(std::ostream& os, InitMode m);

// The InitMode named by a word of the init-state language (exact, case
// sensitive); any other word, "dayhoff" included, gives Error.
InitMode ReadMode(std::string word);

#endif
