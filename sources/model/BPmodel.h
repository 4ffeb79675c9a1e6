#ifndef BPMODEL_H
#define BPMODEL_H

#include <array>
#include <memory>
#include <vector>

class MCParameters;
class Quorvane;
class SubMatrix;
class BP;

// Largest number of breakpoints besides the root breakpoint. Breakpoint-indexed
// arrays have MAXBP + 1 slots (slot 0 is the root breakpoint); a branch's list
// `branchBPs` has MAXBP + 2 slots (top, up to MAXBP own breakpoints, bottom).
constexpr int MAXBP = 150;
constexpr int BPslotNumber = MAXBP + 1;
constexpr int BranchBPslotNumber = MAXBP + 2;

// One branch of the branch tree; branch i lies above node i of the node array.
class Branch {
 public:
  Branch() = default;  // leaves the record empty; initBranch gives it its arrays
  explicit Branch(MCParameters* param) { initBranch(param); }
  Branch(const Branch&) = delete;
  Branch& operator=(const Branch&) = delete;
  Branch(Branch&&) = default;
  Branch& operator=(Branch&&) = default;
  ~Branch() = default;

  void initBranch(MCParameters* param);

  // Re-sorts slots 1..nbBP by increasing abscisse (among equal abscisses the
  // one scanned last comes first), gives each its rank and moves null slots to
  // the end. nbBP itself is left alone.
  void sortBranchBPs();

  Branch* leftB = nullptr;
  Branch* rightB = nullptr;
  Branch* upB = nullptr;
  int indexTipNode = 0;
  int indexTopNode = -1;
  int nbBP = 0;
  double* branchLenght = nullptr;  // the length of node indexTipNode (not owned)
  std::vector<double> partialL;    // Nstate entries: vector at the top of the branch
  // slot 0: breakpoint in force at the top; 1..nbBP: own breakpoints in order;
  // nbBP + 1: breakpoint in force at the bottom. Not owned (the state's allBP owns).
  std::array<BP*, BranchBPslotNumber> branchBPs{};
  int Nstate = 0;
  const char* Alphabet = nullptr;
  MCParameters* mParam = nullptr;
};

// One breakpoint: below it (down to the next one) its composition is in force.
class BP {
 public:
  BP();  // leaves the record empty; initBP gives it its arrays
  explicit BP(Quorvane* state);
  BP(const BP&) = delete;
  BP& operator=(const BP&) = delete;
  ~BP();

  void initBP(Quorvane* state);

  int indexBranch = 0;      // branch it lies on
  int indexBPall = 0;       // its slot in the state's allBP
  int rank = -1;            // 1..nbBP on its branch, 0 for the root breakpoint
  double abscisse = 0;      // fraction of the branch from its top
  std::vector<double> stationary;          // Nstate entries
  std::unique_ptr<SubMatrix> submatrix;    // own matrix when the state asks for one
  std::vector<double> partialL;            // Nstate entries
  double BPratioGC = 0.5;
  int Nstate = 0;
  const char* Alphabet = nullptr;
};

// The 151 breakpoint slots of a state. The slots own their breakpoints; reading
// a slot gives the plain pointer (null when empty), and a slot changes only
// through the named operations, so no breakpoint is ever lost or freed twice.
class BPslots {
 public:
  BP* operator[](int k) const { return slot[k].get(); }

  // Puts a fresh breakpoint built on `state` into slot k (the old one is freed).
  BP* create(int k, Quorvane* state);
  // Frees the breakpoint of slot k, if any, and empties the slot.
  void release(int k) { slot[k].reset(); }
  // Frees every breakpoint in slots first..MAXBP.
  void releaseFrom(int first) {
    for (int k = first; k < BPslotNumber; k++) slot[k].reset();
  }
  // Hands the breakpoint of slot k to the caller and empties the slot.
  std::unique_ptr<BP> take(int k) { return std::move(slot[k]); }
  // Puts a breakpoint into slot k (the old one is freed).
  void put(int k, std::unique_ptr<BP> bp) { slot[k] = std::move(bp); }
  void swap(BPslots& other) { slot.swap(other.slot); }

 private:
  std::array<std::unique_ptr<BP>, BPslotNumber> slot;
};

#endif
