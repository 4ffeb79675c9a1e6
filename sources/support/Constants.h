#ifndef CONSTANTS_H
#define CONSTANTS_H

// The shared constant tables: alphabets, empirical amino-acid matrices and
// frequencies, the C20 and C60 profile sets, the default settings of a run,
// the limits of the data model and the names of the monitored statistics.
// The numeric tables are compiled in; the string tables are built before
// main runs.

#include <string>

#include "QuorvStream.h"

// ---------------------------------------------------------------------------
// Alphabets. State i of an alignment is letter i; no terminator.
constexpr char AminoAcids[21] = {'A', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'K', 'L', 'M',
                                 'N', 'P', 'Q', 'R', 'S', 'T', 'V', 'W', 'Y', '-'};
constexpr char aminoacids[21] = {'a', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'k', 'l', 'm',
                                 'n', 'p', 'q', 'r', 's', 't', 'v', 'w', 'y', '-'};
constexpr char DNAletters[4] = {'A', 'C', 'G', 'T'};
constexpr char dnaletters[4] = {'a', 'c', 'g', 't'};
constexpr char RNAletters[4] = {'A', 'C', 'G', 'U'};
constexpr char rnaletters[4] = {'a', 'c', 'g', 'u'};

// One-letter strings of the alphabets with the gap last, for the launcher's
// alignment checker.
extern const std::string nAminoAcids[21];
extern const std::string naminoacids[21];
extern const std::string nDNAletters[5];
extern const std::string ndnaletters[5];
extern const std::string nRNAletters[5];
extern const std::string nrnaletters[5];

// ---------------------------------------------------------------------------
// Empirical amino-acid matrices, amino acids in the order A C D E F G H I K L
// M N P Q R S T V W Y. Exchangeabilities are the packed upper triangle: pair
// (i, j), i < j, at RelativeRateIndex(i, j, 20).
constexpr int RelativeRateIndex(int i, int j, int N) {
  return i < j ? (2 * N - i - 1) * i / 2 + j - i - 1 : (2 * N - j - 1) * j / 2 + i - j - 1;
}

extern const double JTT_RR[190];    // JTT in its integer (count) form
extern const double WAG_RR[190];
extern const double mtREV_RR[190];  // mtREV24; there is no mtREV frequency table
extern const double JTT_Stat[20];   // sums to 1.000001 as published; callers normalise
extern const double WAG_Stat[20];   // sums to 0.9999999 as published

// Profile sets, one probability vector over the 20 amino acids per row.
extern const double profileC20[20][20];
extern const double profileC60[60][20];

// Tables of the Ahrens-Dieter normal (FL) and exponential (SA) samplers.
extern const double AhrensDieterNormalA[32];
extern const double AhrensDieterNormalD[31];
extern const double AhrensDieterNormalT[31];
extern const double AhrensDieterNormalH[31];
extern const double AhrensDieterExpoQ[8];

// ---------------------------------------------------------------------------
// Default settings of a run; the run parameters start from these values.
// How far a composition read from a record or an init file may sum away from
// 1: loose enough for frequencies written with six significant digits.
constexpr double MaxFrequencySumError = 1e-5;

constexpr InitMode DefaultInitTree = Random;
constexpr InitMode DefaultInitBranchLength = Random;
constexpr double DefaultInitInternalLength = 0.1;
constexpr double DefaultInitLeafLength = 0.1;
constexpr InitMode DefaultInitRate = Uniform;
constexpr InitMode DefaultInitGamma = Fixed;
constexpr double DefaultInitGammaValue = 1.0;
constexpr InitMode DefaultInitPconst = Fixed;
constexpr double DefaultInitPconstValue = 0.0;
constexpr InitMode DefaultInitRefRR = JTT;
constexpr InitMode DefaultInitRefStat = Empirical;
constexpr InitMode DefaultInitRefStatCenter = Uniform;
constexpr InitMode DefaultInitRefStatAlpha = Fixed;
constexpr double DefaultInitRefStatAlphaValue = 1.0;
constexpr InitMode DefaultInitModeRR = Poisson;
constexpr InitMode DefaultInitModeStat = Empirical;
constexpr InitMode DefaultInitModeStatCenter = Uniform;
constexpr InitMode DefaultInitModeStatAlpha = Fixed;
constexpr double DefaultInitModeStatAlphaValue = 1.0;
constexpr InitMode DefaultInitModeAffiliation = Random;
constexpr InitMode DefaultInitAlpha = Fixed;
constexpr double DefaultInitAlphaValue = 1.0;
constexpr InitMode DefaultInitNmode = Fixed;
constexpr int DefaultInitNmodeValue = 1;
constexpr Prior DefaultAlphaPrior = Flat;
constexpr double DefaultAlphaMin = 0.01;
constexpr double DefaultAlphaMax = 1000;
constexpr Prior DefaultLengthPrior = Exponential;
constexpr double DefaultLengthMin = 0.01;
constexpr double DefaultLengthMax = 10;
constexpr Prior DefaultRatePrior = Dirichlet;
constexpr double DefaultRateMin = 0.0001;
constexpr double DefaultRateMax = 100000;
constexpr double DefaultGammaMin = 0.1;
constexpr double DefaultGammaMax = 50;
constexpr double DefaultStatMin = 1e-7;
constexpr double DefaultStatMax = 20000;
constexpr Prior DefaultRefStatPrior = Flat;
constexpr Prior DefaultModeStatPrior = Flat;
constexpr double DefaultStatAlphaMin = 0.1;
constexpr double DefaultStatAlphaMax = 1000;
constexpr ModelSwitchMode DefaultModelSwitchMode = None;
constexpr int DefaultInvTemp = 1;
constexpr int DefaultRASModelSwitch = 1;
constexpr int DefaultSUBModelSwitch = 1;
constexpr Switch DefaultNormalise = Yes;
constexpr Switch DefaultSavePartialLogLikelihoods = No;
constexpr Switch DefaultModeFastCompute = Yes;
constexpr Switch DefaultRefFastCompute = Yes;
constexpr Switch DefaultBPmodel = Yes;
constexpr double DefaultTooSmall = 1e-320;  // subnormal on purpose: sites this unlikely are flagged
constexpr double DefaultTooLarge = 1e6;
constexpr double DefaultInfProb = 1e6;

// ---------------------------------------------------------------------------
// Limits and other named values.
constexpr int MaxMoveTypeNumber = 100;  // slots of the move schedule
constexpr int NtaxaMax = 1000;
constexpr int NTreeMax = 10000;
constexpr int MAXSUB = 99;
constexpr int MaxSubNumber = 50;
constexpr double BPMAXconcentration = 1000;
constexpr int next = 6;
constexpr int precision = 10000;
constexpr int unknown = -1;
constexpr int RandomStart = 1;
constexpr int CheckLevel = 0;
constexpr int verbose = 0;
constexpr double saw_epsilon = 0.001;
constexpr double entropy_epsilon = 1e-6;

// ---------------------------------------------------------------------------
// Monitored statistics of a chain.
constexpr int nbMonitoredParamater = 17;
// Names of the default monitored statistics, in column order.
extern const std::string CONSTdefaultParameterName[nbMonitoredParamater];
// For each name, the blanks that pad it to 22 characters.
extern const std::string CONSTdefaultParameterSpace[nbMonitoredParamater];
constexpr double defaultCI = 95;  // default credibility level, per cent

// ---------------------------------------------------------------------------
// Paths, with the environment variable QUORVANE replaced by its value (empty
// when unset) when the program starts.
extern const std::string header;  // LaTeX header of the PostScript tree output
extern const std::string modeheader;
extern const std::string modeheaderdiff;
extern const std::string headerBP;
extern const std::string seqheaderaa;
extern const std::string seqheadernt;
extern const std::string extension[6];
extern const std::string EndOfObject;

#endif
