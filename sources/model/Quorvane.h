#ifndef QUORVANE_H
#define QUORVANE_H

// The model state: one state of the Markov chain (tree, lengths, rates,
// reference and mode models, breakpoints, cached energies and the caches that
// make the energies fast). Its operations are spread over several folders:
//   sources/model       construction, breakpoint structure, copies, caches,
//                       records, tree conversion, checks, init-state language,
//                       initial values, refresh (files Quorvane*.cpp)
//   sources/likelihood  energies and pruning
//   sources/mapping     ancestral states, substitution mappings, simulation
//   sources/moves       the moves
// Each folder declares its operations in its own block below.
//
// Array layout. One-dimensional arrays are std::vector (`v[i]`, `v.data()` for a
// plain pointer). Two-dimensional arrays are RowTable (`t[i][j]`, `t[i]` is a
// plain row pointer, `t.rows()` the classic T** view); an empty table or vector
// stands for an absent (null) array. Arrays are sized once at construction and
// never reallocated by the moves, so plain pointers into them stay valid
// (matrices have the state's arrays plugged in).

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "AmphiNode.h"
#include "BPmodel.h"
#include "QuorvStream.h"
#include "RowTable.h"
#include "SampledMappingStore.h"

class MCParameters;
class SubMatrix;
class Tree;
class PolyNode;
class ocstream;
class icstream;
class otstream;
class itstream;
namespace mapping {
class MappingStatistics;
class CatBPModeStatistics;
}

// The state is its own sampled-mapping store (SampledMappingStore.h): the
// history and its density buffers are read by their names on the state.
class Quorvane : public SampledMappingStore {
 public:
  explicit Quorvane(MCParameters* inParam);
  ~Quorvane();
  Quorvane(const Quorvane&) = delete;
  Quorvane& operator=(const Quorvane&) = delete;

  // ---------------------------------------------------------------------------
  // Members
  // ---------------------------------------------------------------------------

  // Run link and identity
  MCParameters* mParam;
  int Version;
  int SubVersion;
  int Ntaxa;     // sizes copied from the run parameters at construction
  int Nnode;
  int Nsite;
  int Nstate;
  int Nrr;       // Nstate (Nstate - 1) / 2
  const char* Alphabet;
  // The alignment of the run parameters, shared (never owned): Data[taxon][site]
  // is a state index or -1; ZipData the same cells in each site's compressed alphabet.
  std::vector<std::vector<int>>& Data;
  std::vector<std::vector<int>>& ZipData;

  // Tree and lengths
  std::vector<AmphiNode> tree;  // Nnode nodes, node i labelled i
  AmphiNode* root;
  double MeanLength;
  double TotalLength;
  std::vector<Branch> branchTree;  // branch i above node i
  Branch* branchRoot;
  double totalBranchLenght;

  // Rates
  std::vector<double> rate;      // Nsite
  std::vector<double> unirate;   // Nsite, all 1
  double gamma;
  int NRateMode;                 // GammaNcat
  std::vector<double> ModeRate;  // NRateMode, empty when GammaNcat is 0
  double pconst;

  // Reference model
  std::vector<double> RefStationary;   // Nstate
  std::vector<double> RefStatCenter;   // Nstate
  double RefStatAlpha;
  std::vector<double> RefRR;           // Nstate x Nstate entries, first Nrr used
  std::unique_ptr<SubMatrix> mSubMatrix;  // matrix form only
  RowTable<double> RefZipStationary;   // fast form only: [Nsite][Nstate]
  double RefRateFactor;

  // CAT modes
  int Nmode;
  int NmodeMax;                        // Nsite + 10
  std::vector<int> Mode;               // Nsite
  std::vector<int> SiteNumber;         // NmodeMax
  double alpha;
  RowTable<double> Stationary;         // [NmodeMax][Nstate]
  std::vector<double> ModeStatCenter;  // Nstate
  double ModeStatAlpha;
  std::vector<double> ModeRR;          // Nstate x Nstate entries, first Nrr used
  std::vector<std::unique_ptr<SubMatrix>> mMatrixArray;  // matrix form only: NmodeMax
  RowTable<double> ZipStationary;      // fast form only: [Nsite][Nstate]
  std::vector<double> ModeRateFactor;  // fast form only: NmodeMax
  std::vector<double> mModeGibbsGrid;     // NmodeMax, work array of the mode moves
  std::vector<double> mLogSamplingArray;  // NmodeMax, work array of the mode moves

  // Breakpoint model
  BPslots allBP;                       // slot 0 the root breakpoint, 1..nbBP the others
  int nbBP;
  std::vector<double> statBPhyperParam;  // Nstate
  double BPhyperParamConcentration;
  std::vector<double> BPbeforeRoot;      // Nstate
  double BPratioGCbeforeRoot;
  std::vector<double> BPfixedStationary; // Nstate, or empty when not given
  double HPmeanNbBP;
  double betaModeBP;

  // Second tree (model-switch mode TOPO only; empty otherwise)
  std::vector<AmphiNode> tree2;
  AmphiNode* root2;
  std::vector<Branch> branchTree2;
  Branch* branchRoot2;
  BPslots allBP2;
  int nbBP2;
  std::vector<double> BPbeforeRoot2;
  double totalBranchLength2;

  // Energies (minus log densities, -1 when stale)
  double mLogPrior;
  double mLogSampling;
  double mLogPosterior;
  std::vector<double> mSiteLogSampling;  // Nsite
  double Beta;

  // Stored partial likelihoods: PartialLikelihood[row][site][state], row =
  // label - Ntaxa, Ntaxa rows; empty until CreatePartialLikelihoods. Each
  // vector has StoredVectorWidth() entries: the states, then its scale exponent.
  std::vector<RowTable<double>> PartialLikelihood;
  int StorePartialLikelihoods;

  // Pruning work space: tbl rows 0..Ntaxa-2 for internal nodes (row = label -
  // Ntaxa); taux = row Ntaxa - 1 and taux2 = row Ntaxa are scratch vectors.
  RowTable<double> tbl;
  double* taux;
  double* taux2;
  double* EigenVect;     // flat Nstate x Nstate block of a matrix's u (not owned)
  double* InvEigenVect;  // flat block of its invu (not owned)
  double* EigenVal;      // its eigenvalues (not owned)
  double rateFactor;

  // CAT x BP caches.
  // CATBPstationary[k][m]: Nstate entries for k <= nbBP and m < Nmode, empty
  //   otherwise; the outer vector is empty while the cache is absent.
  // ZipCATBPstationary[k]: 151 ragged tables of Nsite rows of ZipSize[site].
  // CATBPbeforeRoot[m]: Nstate entries for m < Nmode (before-root option only).
  // ZipCATBPbeforeRoot: Nsite rows of ZipSize[site] (before-root option only).
  std::vector<std::vector<std::vector<double>>> CATBPstationary;
  std::vector<RowTable<double>> ZipCATBPstationary;
  std::vector<std::vector<double>> CATBPbeforeRoot;
  RowTable<double> ZipCATBPbeforeRoot;
  // Under a walk that settles them (MCParameters::Move), a mapped profile sweep
  // leaves the per-site compressed products and density rows of the modes it
  // changed to be rewritten once, before anything else runs: flags per mode,
  // kept in the working state for both states (MappingCatBPModeRewrite.h).
  bool deferModeRewrite = false;
  std::vector<char> modeRewritePending;
  // Likewise a mapped breakpoint-composition step leaves its area's per-site
  // compressed products and density rows waiting: flags per area
  // (BreakpointAreaRewrites.h).
  bool deferAreaRewrite = false;
  std::vector<char> areaRewritePending;
  bool rootRewritePending = false;  // the same for the composition above the root

  // Partial-likelihood buffers of the breakpoint pruning. Each entry is a table
  // of Nsite rows of StoredVectorWidth() doubles (Nstate for the leaves, which
  // need no scale exponent): withPartialBPbuf has 151 slots (slots
  // 0..nbBP filled, the rest empty), withPartialBranchBuf Nnode entries,
  // withPartialLeafBuf Ntaxa entries. All outer vectors are empty while absent.
  std::vector<RowTable<double>> withPartialBPbuf;
  std::vector<RowTable<double>> withPartialBranchBuf;
  std::vector<RowTable<double>> withPartialLeafBuf;
  std::vector<int> withPartialBPflag;        // 151
  std::vector<int> withPartialBPflagBK;      // 151
  std::vector<int> withPartialBranchFlag;    // Nnode
  std::vector<int> withPartialBranchFlagBK;  // Nnode

  // Sufficient statistics of the held history that score the mapped moves on
  // compositions and exchangeabilities (sources/mapping/MappingStatistics.h);
  // made on first use, forgotten by the store when the history changes.
  std::unique_ptr<mapping::MappingStatistics> mappingStatistics;
  // The same per mode for compressed CAT+BP histories (MappingCatBPStatistics.h).
  std::unique_ptr<mapping::CatBPModeStatistics> catBPModeStatistics;

  // Initial-value modes and flags (init-state language and Initialise)
  InitMode InitTree, InitBranchLength, InitModeAffiliation;
  double InitInternalLength, InitLeafLength;
  InitMode InitRate, InitRefStatCenter, InitModeStatCenter, InitBPbeforeRoot, InitBPratioGC;
  InitMode InitGamma, InitPconst, InitRefStatAlpha, InitModeStatAlpha, InitNmode, InitAlpha;
  InitMode InitRefRR, InitRefStat, InitModeStat, InitModeRR;
  InitMode InitBPstationaries, InitBPhyperParamVector;
  Switch IsInitBranchLength, IsInitTree, IsInitRate, IsInitGamma, IsInitPconst;
  Switch IsInitRefRR, IsInitRefStat, IsInitRefStatCenter, IsInitRefStatAlpha;
  Switch IsInitModeRR, IsInitModeStat, IsInitModeStatCenter, IsInitModeStatAlpha;
  Switch IsInitModeAffiliation, IsInitAlpha, IsInitNmode, IsInitBP, IsInitBranchTree;
  Switch IsInitBPhyperParamVector, IsInitBPhyperParamConcentration, IsInitBPModeBeta;
  Switch IsInitHPmeanBP, IsInitMatrixBP, IsInitBPbeforeRoot, IsInitBPratioGC;
  Switch IsInitPruningWithPartial, IsInitTree2, IsInitBPstationaries;

  // Name of the file a state record is read from, for the messages of the
  // record reader; callers that know it set it before reading.
  std::string RecordFileName;

  // ---------------------------------------------------------------------------
  // Construction, getters and summaries (Quorvane.cpp, QuorvaneSummary.cpp)
  // ---------------------------------------------------------------------------
  void CreateRefStationaries();
  void CreateModeStationaries();
  void CreatePartialLikelihoods();
  void SetBeta(double inBeta) { Beta = inBeta; }
  void SetData(int chain);
  int GetModeNumber() const { return Nmode; }
  double& GetStationary(int mode, int state) { return Stationary[mode][state]; }
  double GetSiteStationary(int site, int state) { return Stationary[Mode[site]][state]; }
  double& GetRefRR(int i, int j) { return RefRR[RRindex(i, j)]; }
  double& GetModeRR(int i, int j) { return ModeRR[RRindex(i, j)]; }
  int RRindex(int i, int j) const {
    int a = i < j ? i : j;
    int b = i < j ? j : i;
    return (2 * Nstate - a - 1) * a / 2 + b - a - 1;
  }
  double GetLength();
  double GetMeanRate();
  double GetRateEntropy();
  double GetStationaryEntropy();
  double GetRREntropy();
  // A node-state buffer handed out: double [Nnode][Nsite] of zeros, one block
  // with row pointers; released only by deleteMornavalNodeBuffer. (The store's
  // own MAPPnodeState has the same layout and is released with the state.)
  double** newMornavalNodeBuffer();
  void deleteMornavalNodeBuffer(double** buffer);
  void deleteMornavalNodeBuffer(const store::BlockTable<double>&) = delete;

  // ---------------------------------------------------------------------------
  // Breakpoint structure and branch queries (QuorvaneBreakpoints.cpp,
  // QuorvaneBranchQueries.cpp)
  // ---------------------------------------------------------------------------
  void SetBranchTree(AmphiNode* nodes);
  void SetNodeTopoEqualToBranchTopo();
  void SetBP(int nbbp);
  void InitNewRandomBP(int n);
  void SetNewBPstationary(BP* bp);   // composition rules of a new breakpoint
  void GiveBPownMatrix(BP* bp);      // a fresh matrix with RefRR and bp's composition
  void propagateBP(Branch* b, BP* bp);
  void propagateBPupdatePartialFlag(Branch* b, BP* bp);
  void SetLastBranchBP();
  int chooseRandomUniformBranch();
  int chooseRandomUniformBranchInIndexArray(int* indices, int size);
  int chooseRandomUniformBranchInSubTree(Branch* b);
  void chooseRandomUniformBranchInSubTreeRecursion(Branch* b, int* list, int* count);
  int chooseRandomBranch();
  int chooseRandomBranchInSubTree(Branch* b);
  int getPathToBranch(Branch* from, Branch* to, int* path, int* pathLength);
  void getBranchSpaceFromRoot(Branch* b, int depth, int* count, int* list, int dMax);
  int indexBelongToSubTree(Branch* b, int index);
  void branchNumberInSubTree(Branch* b, int* count);

  // ---------------------------------------------------------------------------
  // Copies between states (QuorvaneCopy.cpp)
  // ---------------------------------------------------------------------------
  Quorvane& Clone(Quorvane& from, int CloningMode);
  void CloneLogProbs(Quorvane* from);
  AmphiNode* cloneTree(AmphiNode* inTree, AmphiNode* fromTree, AmphiNode* fromRoot);
  void CloneMode(Quorvane* from, int mode);
  void ClonePartialsForAllNodes(Quorvane* from, int site);
  void ClonePartialsForAllNodes(Quorvane* from);
  void ClonePartials(Quorvane* from, const AmphiNode* node, int site);
  void ClonePartials(Quorvane* from, const AmphiNode* node);
  void CloneStat(Quorvane* from);
  void SwapMatrices(Quorvane* from);
  void SetTree(AmphiNode* inTree, AmphiNode* inRoot);

  // ---------------------------------------------------------------------------
  // Derived caches (QuorvaneCaches.cpp, QuorvaneCATBP.cpp)
  // ---------------------------------------------------------------------------
  void UpdateTotalLength();
  void UpdateModes();
  void UpdateRefZip(int site);
  void UpdateRefZipForAllSites();
  void ComputeRefRateFactor();
  void UpdateZip(int site);
  void UpdateZipForAllSites();
  void ComputeRateFactor(int mode);
  void ComputeRateFactorForAllModes();
  void resizeCATBPstationary();
  void updateCATBPstationary();
  void updateCATBPstationaryForMode(int mode);
  void updateCATBPstationaryForBP(int k);
  void createZipCATBPstationary();
  void updateZipCATBPstationaryForMode(int mode);
  void updateZipCATBPstationaryForBP(int k);
  void resizeCATBPbeforeRoot();
  void updateCATBPbeforeRoot();
  void updateCATBPbeforeRootForMode(int mode);
  void createZipCATBPbeforeRoot();
  void updateZipCATBPbeforeRootAtSite(int site);
  void updateZipCATBPbeforeRootForAllSite();
  void updateZipCATBPbeforeRootForMode(int mode);
  void cloneCATBPstationary(Quorvane* from);
  void cloneCATBPstationaryForMode(Quorvane* from, int mode);
  void cloneCATBPstationaryForBP(Quorvane* from, int k);
  void cloneZipCATBPstationary(Quorvane* from);
  void cloneZipCATBPstationaryForBP(Quorvane* from, int k);
  void cloneCATBPbeforeRoot(Quorvane* from);
  void deleteCATBPstationary();
  void deleteZipCATBPstationary();
  void deleteCATBPbeforeRoot();
  void deleteZipCATBPbeforeRoot();
  int checkCATBPclonality(Quorvane* from);
  int checkZipCATBPclonality(Quorvane* from);
  // compresses the composition p into the compressed alphabet of site
  void ZipComposition(const double* p, int site, double* out) const;

  // ---------------------------------------------------------------------------
  // Partial-likelihood buffers and the second tree (QuorvaneBuffers.cpp)
  // ---------------------------------------------------------------------------
  void SetWithPartialBUFFER();
  void DeleteWithPartialBUFFER();
  void SetPartialFlagToZero();
  void updateWithPartialFlagToRoot(Branch* b);
  void BackupWithPartialFlag();
  void CloneWithPartialBUFFER(Quorvane* from, int* branchFlags, int* BPflags);
  void CloneWithPartialSITE(Quorvane* from, int site);
  void AlocateTree2();
  Quorvane* SwapTree();
  void freeTree2();

  // ---------------------------------------------------------------------------
  // Conversion to and from trees (QuorvaneTreeConversion.cpp)
  // ---------------------------------------------------------------------------
  void SetTree(Tree& t);
  void SetTree(itstream& is);
  void ReadPhylipFromStream(itstream& is);
  void Phylip(std::ostream& os, int withLengths, int withProbs, int withSpeciesNames,
              int withInternalLabels);
  void TraversePolyNode(PolyNode* n);
  AmphiNode* FindRoot();
  void Trichotomise();

  // ---------------------------------------------------------------------------
  // Consistency checks and cross-validation (QuorvaneChecks.cpp,
  // QuorvaneCrossValidation.cpp)
  // ---------------------------------------------------------------------------
  int checkBranchTreeClonality(Quorvane* from);
  int checkRecursivTreeClonality(Quorvane* from);
  int checkBranchClonality(Quorvane* from, Branch* fromBranch, Branch* branch);
  int checkAllBPclonality(Quorvane* from);
  int SameTopology(Quorvane* with);
  int CheckClonality(Quorvane* with);
  int CheckLogSampling(Quorvane* with);
  int CheckModeIdentity(Quorvane& from);
  int CheckModes();
  int CheckBranchLengths();
  void printAllBP();
  void printTreeBPtopologie(Branch* b);
  void CVcloneFrom(Quorvane& from);
  double* CVgetModeWeight();
  double CVsiteLogSampling(double* modeweight);

  // ---------------------------------------------------------------------------
  // Init-state language (QuorvaneInitState.cpp)
  // ---------------------------------------------------------------------------
  void InitFromStream(itstream& is);
  void ReadTree(itstream& is);
  void ReadTree2(itstream& is);
  void ReadNbBP(itstream& is);
  void ReadBPstationaries(itstream& is);
  void ReadBPhyperParamVector(itstream& is);
  void ReadBPhyperParamConcentration(itstream& is);
  void ReadBPModeBeta(itstream& is);
  void ReadHPmeanBP(itstream& is);
  void ReadBPbeforeRoot(itstream& is);
  void ReadBPratioGC(itstream& is);
  void ReadBranchLengths(itstream& is);
  void ReadRates(itstream& is);
  void ReadGamma(itstream& is);
  void ReadPconst(itstream& is);
  void ReadRefRR(itstream& is);
  void ReadRefStationaries(itstream& is);
  void ReadRefStatCenter(itstream& is);
  void ReadRefStatAlpha(itstream& is);
  void ReadModeRR(itstream& is);
  void ReadModeStationaries(itstream& is);
  void ReadModeStatCenter(itstream& is);
  void ReadModeStatAlpha(itstream& is);
  void ReadModeAffiliations(itstream& is);
  void ReadAlpha(itstream& is);
  void ReadNmode(itstream& is);
  void ReadStationaries(itstream& is, double* stat);

  // ---------------------------------------------------------------------------
  // Initial values (QuorvaneInitValues.cpp)
  // ---------------------------------------------------------------------------
  void Initialise();
  void RootBesideLeafZeroForNodeTreeMoves();
  void SetTree(InitMode mode);
  void MakeRandomTree();
  void SetBranchLengths(InitMode mode);
  void MakeRandomBranchLengths();
  void SetRates(InitMode mode);
  void SetGamma(InitMode mode);
  void SetPconst(InitMode mode);
  void SetAlpha(InitMode mode);
  void SetNmode(InitMode mode);
  void SetRefStatAlpha(InitMode mode);
  void SetModeStatAlpha(InitMode mode);
  void SetRelativeRates(double* rr, InitMode mode);
  void SetStationaries(double* stat, InitMode mode);
  void MakeRandomStationaries(double* stat, Prior prior, double* center, double concentration);
  void SetModeAffiliations();
  void SetBPhyperParamVector(InitMode mode);
  void SetBPbeforeRoot(InitMode mode);
  void ReinitialiseBranchLengths();

  // ---------------------------------------------------------------------------
  // State refresh (QuorvaneRefresh.cpp; the energies come from sources/likelihood)
  // ---------------------------------------------------------------------------
  void Update();
  void UpdateLogProbs();

  // BEGIN likelihood operations (sources/likelihood)
  // Prior energy and its terms (QuorvPriors.cpp).
  double logPrior();
  double logLengthPrior();
  double logMeanLengthPrior();
  double logRatePrior();
  double logRatePrior(int site);
  double logGammaPrior();
  double logAlphaPrior();
  double logRefRRPrior();
  double logHPmeanNbBPPrior();
  double logModeStatPrior();
  double logModeStatPrior(int mode);
  double logRefStatPrior();
  double logMultiGammaStatPrior(const double* stat, const double* center, double alpha);
  double logPriorNbBP();
  double logPriorBPstatMarkov0();
  double logPriorBPstatMarkov1();
  double logPriorBPY();
  double logPriorBPX();
  double logPriorBPbeforeRoot();

  // Likelihood energy, the switch tree over models and the site energies
  // (QuorvPriors.cpp). `node` matters only to the CAT-matrix energy with stored
  // partial likelihoods.
  double logPosterior(AmphiNode* node = nullptr);
  double logSampling(AmphiNode* node = nullptr);
  double SiteLogSampling(int site, AmphiNode* node = nullptr);
  double logSamplingRAS();
  double logSamplingUNI();
  double logSamplingRef();
  double logSamplingMode();
  double SiteLogSamplingRAS(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingUNI(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingRef(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingMode(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingRefPoissonDispatch(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingRefMatrixDispatch(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingRefPoissonTOPOBPDispatch(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingRefMatrixTOPOBPDispatch(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingModePoissonDispatch(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingRefPoisson(int site);
  double SiteLogSamplingRefMatrix(int site);
  double SiteLogSamplingRefPoissonBP(int site);
  double SiteLogSamplingRefMatrixBP(int site);
  double SiteLogSamplingModeZip(int site);
  double SiteLogSamplingModeBPzip(int site);
  double SiteLogSamplingModeMatrix(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingRefPoissonDispatchBP(int site, AmphiNode* node = nullptr);
  double SiteLogSamplingRefZip(int site);
  double SiteLogSamplingModePoissonBP(int site);

  // Discrete gamma rate categories (QuorvPriors.cpp, GammaCategories.cpp).
  void DiscCateRate();
  double IncompleteGamma(double x, double alpha, double LnGamma_alpha);
  double LnGamma(double alpha);
  double PointChi2(double prob, double v);
  double PointNormal(double prob);

  // Pruning on the node tree (Pruning.cpp).
  void LeafPropagator(double* tup, int leafstate, double expo, const double* stat);
  void Propagator(double* tup, const double* tdown, double expo, const double* stat);
  void pruning(const AmphiNode* node, int atSite);
  void SetEigenPointers(SubMatrix* inMatrix);
  void pruningMatrix(const AmphiNode* node, int atSite, int withPartials, int retro);
  void pruningZip(const AmphiNode* node, int atSite, int withPartials, int retro);

  // Breakpoint pruning with F81 segments (PruningBP.cpp).
  void pruningBP(Branch* branch, int atSite);
  void internalBranchPropagator(int site, Branch* branch, Branch* branchR, Branch* branchL);
  void leafBranchPropagator(int site, Branch* branch);
  void pruningModeBP(Branch* branch, int atSite);
  void internalBranchPropagatorModeBP(int site, Branch* branch, Branch* branchR, Branch* branchL);
  void leafBranchPropagatorModeBP(int site, Branch* branch);
  void pruningZipCATBP(Branch* branch, int atSite);
  void ZipCATBPbranchPropagator(Branch* branch, int atSite);

  // Breakpoint pruning with per-breakpoint matrices (PruningMatrixBP.cpp).
  void pruningMatrixBP(Branch* branch, int atSite);
  void internalBranchPropagatorMatrixBPOPT(int site, Branch* branch, Branch* branchR,
                                           Branch* branchL);
  void leafBranchPropagatorMatrixBPOPT(int site, Branch* branch);
  void pruningMatrixBPwithPartial(Branch* branch, int atSite);
  void internalBranchPropagatorMatrixBPwithPartial(int site, Branch* branch, Branch* branchR,
                                                   Branch* branchL);
  void leafBranchPropagatorMatrixBPwithPartial(int site, Branch* branch);
  void internalBranchPropagatorMatrixBPnonOPT(int site, Branch* branch, Branch* branchR,
                                              Branch* branchL);
  void leafBranchPropagatorMatrixBPnonOPT(int site, Branch* branch);

  // Subtree queries on the branch tree (BranchQueries.cpp in sources/likelihood).
  int OstrelFULLmappHomoplasyGetLastSub(int branchlbl, int site, int** nbSub, int*** stateSub);
  int OSFULLmappHomoplasyGetLastSubRuccursion(Branch* branch, int site, int** nbSub,
                                              int*** stateSub);
  int branchIndexOfSubTree(int size, int* leafindex);
  int branchIndexOfSubTreeReccursion(Branch* b, int* seen, int size, int* leafindex);

  // Work space of the engines: transition terms remembered across the sites of
  // one pass, and scratch vectors (LikelihoodWork.cpp). Created on first use.
  struct LikelihoodWork;
  struct LikelihoodWorkRelease {
    void operator()(LikelihoodWork* work) const;
  };
  std::unique_ptr<LikelihoodWork, LikelihoodWorkRelease> likelihoodWork;
  LikelihoodWork& Work();
  // Entries of one stored vector (PartialLikelihood, withPartialBranchBuf,
  // withPartialBPbuf): the Nstate states, then the exponent of the power of two
  // by which the vector was rescaled to stay in range. Copies take all of them.
  int StoredVectorWidth() const { return Nstate + 1; }
  // END likelihood operations

  // BEGIN mapping operations (sources/mapping)
  // BEGIN ancestral operations
  // Buffers handed out to callers (MappingBuffers.cpp). Layouts:
  //   node states      double [Nnode][Nsite], one block (row pointers into it)
  //   breakpoint states double [nbBP][Nsite], one block; null when nbBP is 0;
  //                    row indexBPall - 1 belongs to allBP[indexBPall]
  //   node states as int  int [Nnode][Nsite], one block
  //   event counts     int [Nnode][Nsite], one block, zero-filled
  //   event states / positions  T** rows [Nnode], each row T* cells [Nsite];
  //                    a cell is null (no events) or a `new T[count]` array
  //                    that its releasing operation frees with delete[];
  //                    whoever replaces a present cell frees it first
  //   area event counts  int*** [151] slots; slot k (0..nbBP) holds Nsite rows,
  //                    row s a `new int[ZipSize[s]]`; slots above nbBP null
  // Every release operation frees by these layouts only (it reads Nnode, Nsite
  // and the slot count, never nbBP), so a table stays releasable after the
  // state's breakpoint count changed.
  void resetMornavalNodeBuffer(double** buf);
  double** newMornavalBPbuffer();
  void deleteMornavalBPbuffer(double** buf);
  int** mornavalNodeBufferAsInt(double** buf);
  void deleteMornavalNodeBufferAsInt(int** buf);
  int** newFULLmappingNBsub();
  int*** newFULLmappingState();
  double*** newFULLmappingAbsc();
  void deleteFULLmappingNBsub(int** nbSub);
  void deleteFULLmappingState(int*** stateSub);
  void deleteFULLmappingAbsc(double*** abscSub);
  int*** createFULLmappSubCount();
  void deleteFULLmappSubCount(int*** subCount);
  // The store's own tables are released with the store, never through these.
  void deleteFULLmappingNBsub(const store::BlockTable<int>&) = delete;
  void deleteFULLmappingState(const store::EventCells<int>&) = delete;
  void deleteFULLmappingAbsc(const store::EventCells<double>&) = delete;
  void deleteFULLmappSubCount(const store::AreaCounts&) = delete;
  void setMatrixAllBP();

  // Ancestral node and breakpoint states, Poisson and matrix processes with
  // breakpoints (AncestralPoissonMatrix.cpp). Log-probabilities are natural logs.
  double mornavalPoissonWithBP(double** ancNode, double** ancBP);
  double mornavalMatrixWithBP(double** ancNode, double** ancBP);
  double mornavalPoissonWithBPwithPostValues(double** ancNode, double** ancBP, Switch priorCAT,
                                             Switch priorRate, Switch priorRootSate,
                                             int* truecat, double* truerate,
                                             int* truerootState);
  double mornavalMatrixWithBPwithPostValues(double** ancNode, double** ancBP, Switch priorCAT,
                                            Switch priorRate, Switch priorRootSate,
                                            int* truecat, double* truerate, int* truerootState);
  double mornavalProbaMapping(double** ancNode, double** ancBP);
  double mornavalPoissonBranchPropagatorWithBP(int site, Branch* branch, int upState,
                                               double** ancNode, double** ancBP);
  double mornavalMatrixBranchPropagatorWithBP(int site, Branch* branch, int upState,
                                              double** ancNode, double** ancBP);
  double mornavalPoissonProbaMappingPropagator(Branch* branch, int site, int upState,
                                               double** ancNode, double** ancBP);
  double mornavalMatrixProbaMappingPropagator(Branch* branch, int site, int upState,
                                              double** ancNode, double** ancBP);
  void mornavalPoisson(double** ancNode);
  void mornavalMatrix(double** ancNode);
  void mornavalPoissonBranchPropagator(int site, Branch* branch, int upState, double** ancNode);
  void mornavalMatrixBranchPropagator(int site, Branch* branch, int upState, double** ancNode);

  // Ancestral states under CAT+BP, full alphabet and compressed alphabets
  // (AncestralCatBP.cpp).
  double mornavalCatBP(double** ancNode, double** ancBP);
  double mornavalCatBPwithPostValues(double** ancNode, double** ancBP, Switch priorCAT,
                                     Switch priorRate, Switch priorRootSate, int* truecat,
                                     double* truerate, int* truerootState);
  double mornavalZipCATBP(double** ancNode, double** ancBP);
  double mornavalCatBPBranchPropagator(int site, Branch* branch, int upState, double** ancNode,
                                       double** ancBP);
  double mornavalZipCATBPBranchPropagator(int site, Branch* branch, int upState,
                                          double** ancNode, double** ancBP);
  double mornavalZipCATBPprobaMapping(double** ancNode, double** ancBP);
  double mornavalZipCATBPprobaMappingBranchPropagator(int site, Branch* branch,
                                                      double** ancNode, double** ancBP);

  // Chi-square diagnostic of ancestral states (AncestralChi2.cpp).
  void ancestralEMPchi2internalBranchPropagator(Branch* branch, double*** ancestralFreq,
                                                double* leafEMP, int* nbLeaf,
                                                double* branchChi2);

  // Simulation of replicate alignments and their Nexus file (Simulation.cpp,
  // SimulationNexus.cpp). The alignment is the run parameters' `Data`, shared.
  double** simulateData(Switch priorCAT, Switch priorRate, Switch priorRootSate);
  double** simulateDataPoissonCATBP();
  double** simulateDataPoissonBP();
  double** simulateDataMatrixBP();
  double** simulateDataPoissonCATBPwithPostValues(Switch priorCAT, Switch priorRate,
                                                  Switch priorRootSate, int* truecat,
                                                  double* truerate, int* truerootState);
  double** simulateDataPoissonBPwithPostValues(Switch priorCAT, Switch priorRate,
                                               Switch priorRootSate, int* truecat,
                                               double* truerate, int* truerootState);
  double** simulateDataMatrixBPwithPostValues(Switch priorCAT, Switch priorRate,
                                              Switch priorRootSate, int* truecat,
                                              double* truerate, int* truerootState);
  // The pseudo-data step of a chain created on simulated data: simulates an
  // alignment, writes it and rebuilds the compressed alphabets; `logSampling`
  // runs it once while doSimulation is Yes.
  void simulatePseudoData();
  // A copy of the alignment: int [Ntaxa][Nsite], one `new int[Nsite]` row per
  // taxon; released by deleteDataCopy (or handed to replaceData first).
  int** getDataCopy();
  void deleteDataCopy(int** copy);
  // Empties the shared alignment (the run parameters' Data); replaceData fills
  // it again from the first Ntaxa rows of a matrix the caller keeps.
  void deleteData();
  void replaceData(int** matrix);
  void writeDataKestrin();
  // The alignment file the data were read from when this state was built
  // (empty for pseudo data): the Nexus writer never replaces that file.
  static std::string AlignmentReadInName(const MCParameters* param);
  std::string alignmentReadIn = AlignmentReadInName(mParam);

  // Gap lists and sorting (GapLists.cpp). A gap list is int*[2]: gap[0] the
  // taxa, gap[1] the sites, each a `new int[n]` (null when n is 0).
  int getGAPnumber(int** data);
  int** getGAPlist(int n, int** data);
  void putGAPonData(int** gap, int n, int** data);
  void deleteGAPlist(int** gap);
  void quicksort(const double* from, double* to, int count);
  // END ancestral operations
  // BEGIN history operations
  // Substitution histories, their log-densities and the density buffers of the
  // mapping store. Event tables follow the layouts above; every event position
  // is a distance from the top of its branch in branch-length units. Densities
  // are natural log-densities (the store's lastProbaMapping holds minus one).

  // Histories drawn by rejection under a jump process per breakpoint: the
  // breakpoints' own matrices, or the Poisson process with breakpoints (the F81
  // process of each breakpoint's composition, the one the pruning uses)
  // (MappingRejection.cpp).
  double FULLmappingMatrixWithBP(double** ancNode, double** ancBP, int** nbSub,
                                 double*** abscSub, int*** stateSub);
  double FULLmappingMatrixWithBPwithBuffer(double** ancNode, double** ancBP, int** nbSub,
                                           double*** abscSub, int*** stateSub);
  double FULLmappingMatrixBranchPropagatorWithBP(int site, Branch* branch, double** ancNode,
                                                 double** ancBP, int** nbSub, double*** abscSub,
                                                 int*** stateSub);
  double FULLmappingMatrixBranchPropagatorWithBPwithBuffer(int site, Branch* branch,
                                                           double** ancNode, double** ancBP,
                                                           int** nbSub, double*** abscSub,
                                                           int*** stateSub);
  double FULLmappingPoissonWithBP(double** ancNode, double** ancBP, int** nbSub,
                                  double*** abscSub, int*** stateSub);

  // Their log-densities and the area buffers (MappingDensity.cpp,
  // MappingAreaTerms.cpp). Per-site arrays returned are `new double[Nsite]`,
  // released by the caller with delete[].
  double FULLMatrixProbaMapping(double** ancNode, int** nbSub, double*** abscSub,
                                int*** stateSub);
  double FULLMatrixProbaMappingPropagator(Branch* branch, int site, double** ancNode,
                                          int** nbSub, double*** abscSub, int*** stateSub);
  double FULLPoissonProbaMapping(double** ancNode, int** nbSub, double*** abscSub,
                                 int*** stateSub);
  void FULLMatrixProbaMappingUpdateBuffers();
  double FULLMatrixProbaMappingWithBuffForBP(int bp);
  double* FULLMatrixProbaMappingForBP(int bp, int idxb, double& bbpproba);
  double* FULLMatrixProbaMappingForBPfromBranch(int idxbp, int idxbranch, double& sum);
  // bindices must hold Nnode entries.
  void FULLMatrixProbaMappingForBPfromBranchReccursion(Branch* b, int idxbp, int* bindices,
                                                       int& nbb);
  void FULLMatrixProbaMappingForBP(int bp);
  double FULLMatrixProbaMappingWithBuffForBP(int upbp, int bp);

  // Compressed-state CAT+BP histories by uniformisation (MappingUniformisation.cpp).
  double FULLmappingZipCATBPwithBuffer(double** ancNode, double** ancBP, int** nbSub,
                                       double*** abscSub, int*** stateSub);
  double FULLmappingZipCATBP(double** ancNode, double** ancBP, int** nbSub, double*** abscSub,
                             int*** stateSub);
  double FULLmappingZipCATBPBranchPropagatorWithBuffer(int site, Branch* branch,
                                                       double** ancNode, double** ancBP,
                                                       int** nbSub, double*** abscSub,
                                                       int*** stateSub);
  double FULLmappingZipCATBPBranchPropagator(int site, Branch* branch, double** ancNode,
                                             double** ancBP, int** nbSub, double*** abscSub,
                                             int*** stateSub);

  // Their densities, counts and incremental buffers (MappingCatBPDensity.cpp).
  double FULLzipCATBPprobaMapping(double** ancNode, int** nbSub, double*** abscSub,
                                  int*** stateSub);
  double FULLzipCATBPprobaMappingPropagator(Branch* branch, int site, int** nbSub,
                                            double*** abscSub, int*** stateSub);
  double FULLzipCATBPsiteProbaMapping(int site);
  double FULLzipCATBPprobaMappingPropagatorWithBuff(Branch* branch, int site, int** nbSub,
                                                    double*** abscSub, int*** stateSub);
  void FULLzipCATBPprobaMappingPropagatorUpdateBuffers(Branch* branch, int site, int** nbSub,
                                                       double*** abscSub, int*** stateSub);
  void FULLzipCATBPprobaMappingUpdateBuffers();
  void updateFULLmappSubCountForBP(int idxbp);
  double FULLzipCATBPprobaMappingWithBuffForBP(int bp);
  double FULLzipCATBPprobaMappingWithBuffForBP(int bpup, int bp);
  double FULLzipCATBPprobaMappingWithBuffForSite(int site);

  // Unzipping, true substitutions and homoplasy counts (MappingUnzip.cpp).
  int unzipState(int zipstate, int site, int branch, double absc);
  int*** FULLmappingUnzip(int** nbSub, double*** abscSub, int*** stateSub);
  double** unzipMornaval(double** zipAncNode);
  double** unzipAncestralBP(double** zipAncBP);
  void unzipBuffer(double** zipAncBP, double** zipAncNode, double** unzipAncBP,
                   double** unzipAncNode, int** nbSub, double*** abscSub, int*** unzipStateSub);
  void FULLmappingOnlyTrueSub(int** nbSub, double*** abscSub, int*** stateSub, int** trueNbSub,
                              double*** trueAbscSub, int*** TrueStateSub);
  void OstrelNODEmappHomoplasy(int& nbHP, int& nbSS, int b1, int b2, int b3, int b4,
                               int** stateSub);
  void OstrelFULLmappHomoplasy(int& nbHP, int& nbSS, int b1, int b2, int b3, int b4,
                               int** nbSub, int*** stateSub);

  // The sampled-mapping store (MappingStore.cpp, MappingStoreSampling.cpp,
  // MappingStoreBuffers.cpp, MappingStoreChecks.cpp).
  void newFULLmapp();
  void deleteFULLmapp();
  void CloneFULLmapp(Quorvane* from);
  void CloneFULLmapp(Quorvane& from) { CloneFULLmapp(&from); }
  double computeCurrentFULLmapp();
  double FULLmappProba();
  void createFULLmappProbaBuffers();
  void deleteFULLmappProbaBuffers();
  void updateFULLmappProbaBuffers();
  double checkFULLmappProbaBuffers();
  void checkFULLmappSubCount();
  // END history operations
  // END mapping operations

  // BEGIN drawing operations (sources/drawing)
  // Newick writers of the model tree and the substitution-map file
  // (NewickWriters.cpp, SubstitutionMapFile.cpp). The caller opens and closes
  // the stream; no writer ends a tree with a line end. Tree modes: 0 names and
  // lengths, 1 node indices, 2 names with inner node indices.
  void writePhylipTree(std::ostream* texFile, int mode);
  void writePhylipTreeRecursion(std::ostream* texFile, Branch* branch, int mode);
  void writePhylipTreeBUF(std::ostream* texFile, double* buf);
  void writePhylipTreeRecursionBUF(std::ostream* texFile, Branch* branch, double* buf);
  void writeBeginBranchFullMap(std::ostream* texFile);
  void writeAddBranchFullMap(std::ostream* texFile, int** nbSub, int*** stateSub,
                             double*** abscSub, double probamapping, int nieme);
  void writeGAPlistFullMap(std::ostream* file);

  // Beamer documents of substitution mappings (MappingDocument.cpp). The
  // document is "<outputName>.tex"; mode 0 no breakpoints, 1 breakpoint ticks,
  // 2 ticks and drawn ancestral states, 3 ticks and breakpoint logos.
  void drawFullMapping(std::string outputName, int** nbSub, int*** stateSub, double*** abscSub,
                       double** ancNode, double** ancBP, int mode);
  void beginALLlogoBeamertree(std::string outputName);
  void addALLlogoFullMappingBeamerBPtree(std::string outputName, int site, int** nbSub,
                                         int*** stateSub, double*** abscSub, double** ancNode,
                                         double** ancBP, int mode);
  void endALLbeamerBPtree(std::string outputName);
  // Draws branch and its subtree for one site; leafCount leaves were drawn
  // before it. Returns the leaves drawn so far and puts its position in *xpos.
  int allFullMappingLOGORecursion(otstream* texFile, Branch* branch, int site, int leafCount,
                                  double start, double scaleH, double* xpos, int** nbSub,
                                  int*** stateSub, double*** abscSub, double** ancNode,
                                  double** ancBP, int mode);
  double computeMaxLengthPath(Branch* branch);
  void drawSTATE(int state, otstream* texFile, double Xscale, double Yscale, double Xpos,
                 double Ypos);
  void drawYellowSTATE(int state, otstream* texFile, double Xscale, double Yscale, double Xpos,
                       double Ypos);
  void drawDNAlogo(double* profile, otstream* texFile, double Xscale, double Yscale, double Xpos,
                   double Ypos);

  // Further drawings of the tree that no program calls (TreeDocuments.cpp).
  void drawONElabeledBeamerBPtree(std::string outputName);
  void drawONEbeamerLOGOtree(std::string outputName, int logo, int beforeroot, int nbbp);
  void beginALLbeamerBPtree(std::string outputName);
  void addALLlabeledBeamerBPtree(std::string outputName);
  void addALLlabeledBeamerNODEtree(std::string outputName);
  void addALLpropagateBeamerBPtree(std::string outputName);
  void addALLpropagateALLBPBeamerBPtree(std::string outputName);
  // END drawing operations

  // BEGIN move operations (sources/moves)
  // Every move is tried on the working state (this) with the other state as its backup;
  // it returns 1 or 0 for one accept/reject step, or the accepted fraction of several.

  // The protocol: dispatcher and the shared composition proposal.
  double Move(MoveType moveType, double delta, int N, Quorvane* copy);
  double ProposeStatMove(double* stat, double epsilon, int N);

  // Branch lengths, rates and scalar hyperparameters.
  double TreeLengthMove(double delta, Quorvane* BackUp);
  double OneBranchMove(double delta, Quorvane* BackUp);
  double AllBranchMove(double delta, Quorvane* BackUp);
  double dirRateMove(double delta, int N, Quorvane* BackUp);
  double RateMove(double delta, int N, Quorvane* BackUp);
  double gammaMove(double delta, Quorvane* BackUp);
  double pconstMove(double delta, Quorvane* BackUp);
  double meanLengthMove(double delta, Quorvane* BackUp);
  // Reference matrix.
  double refStationaryMove(double delta, int N, Quorvane* BackUp);
  double refStatCenterMove(double delta, int N, Quorvane* BackUp);
  double refStatAlphaMove(double delta, Quorvane* BackUp);
  double refRelRateMove(double delta, int N, Quorvane* BackUp);
  // Breakpoint hyperparameters and compositions.
  double BPstationaryMove(double delta, int N, Quorvane* BackUp);
  double BPbeforeRootMove(double delta, int N, Quorvane* BackUp);
  double BPhyperParamVectorMove(double delta, int N, Quorvane* BackUp);
  double BPhyperParamConcentrationMove(double delta, int N, Quorvane* BackUp);
  double BPbetaModeBPMove(double delta, int N, Quorvane* BackUp);
  double HPmeanNbBPMove(double delta, Quorvane* BackUp);

  // Breakpoint birth and death, breakpoint position.
  double BPcreateDeleteMove(double delta, int N, Quorvane* BackUp);
  double createBP();
  double deleteBP(double delta, double* density, double* bl);
  double BPAbscisseMove(double delta, int N, Quorvane* BackUp);
  // CAT modes.
  double modeStationaryMove(double eps, int N, Quorvane* BackUp);
  double modeStatCenterMove(double epsilon, int N, Quorvane* BackUp);
  double modeStatAlphaMove(double epsilon, Quorvane* BackUp);
  double modeRelRateMove(double epsilon, int N, Quorvane* BackUp);
  double switchModeMove(Quorvane* BackUp);
  double switchModeMove(int N, Quorvane* BackUp);
  void SwapModes(int mode1, int mode2);
  double alphaMove(double delta, Quorvane* BackUp);

  // Topology: node tree.
  double globalMove(double delta, Quorvane* BackUp);
  double localMove(double lambda, Quorvane* BackUp);
  double nodeSlidingMove(double lambda, Quorvane* BackUp);
  void rootAtRandom();
  void rootAt0();
  void rootAt(int label);
  // Topology: breakpoint tree.
  double BPnodeSlidingMove(double delta, int N, Quorvane* BackUp);
  double BProotSlidingMove(double delta, int N, Quorvane* BackUp);
  double BPsprMove(double delta, int N, Quorvane* BackUp);
  double BProotMove(double delta, int N, Quorvane* BackUp);
  // END move operations
};

// The chain state record (binary) and the text dump (QuorvaneRecord.cpp).
ocstream& operator<<(ocstream& os, Quorvane& state);
icstream& operator>>(icstream& is, Quorvane& state);
otstream& operator<<(otstream& os, Quorvane& state);
// The init-state language (QuorvaneInitState.cpp).
itstream& operator>>(itstream& is, Quorvane& state);

#endif
