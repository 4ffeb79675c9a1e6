#ifndef POLYNODE_H
#define POLYNODE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "TreeTypes.h"

class Tree;
class Bipartition;
class BipartitionList;

// One node of a multifurcating tree. The children of a node form a circular doubly
// linked ring entered at the parent's `down`; the ring order is the order of Newick
// output, of node numbering and of the left/right children of the model state.
//
// Ownership: a node made by a tree (Tree::NewNode) belongs to that tree and lives as
// long as it; a node made on its own (new PolyNode) belongs to whoever made it and is
// freed with deleteRecursive. The links between nodes never own anything.
class PolyNode {
 public:
  Tree* mTree = nullptr;      // the tree the node belongs to (set by SetSuper)
  PolyNode* up = nullptr;     // parent; null exactly at the root
  PolyNode* down = nullptr;   // first child; null exactly at a leaf
  PolyNode* next;             // next sibling in the ring (itself when alone)
  PolyNode* prev;             // previous sibling in the ring (itself when alone)
  int label = -1;             // leaf: taxon index; internal node: node number
  int degree = 0;             // number of children
  int value = 0;              // scratch marker of consensus building
  std::string name;           // leaf name; empty when unnamed
  double branchLength = 0;    // length of the branch above the node
  double mProb = 1.0;         // support of the clade below the node
  int size = 0;               // leaf count (drawing)
  int intdepth = 0;           // depth in edges (drawing)
  double depth = 0;           // longest path down to a leaf (drawing)
  double X = 0, Y = 0, Y2 = 0;  // drawing coordinates

  // The tree whose node store holds this node, or null for a node made on its own.
  Tree* mOwner = nullptr;

  PolyNode();
  PolyNode(const PolyNode&) = delete;
  PolyNode& operator=(const PolyNode&) = delete;

  // Plain accessors.
  PolyNode* Up() const { return up; }
  PolyNode* Down() const { return down; }
  PolyNode* Next() const { return next; }
  PolyNode* Prev() const { return prev; }
  int IsLeaf() const { return down == nullptr; }
  int IsRoot() const { return up == nullptr; }
  int GetLabel() const { return label; }
  void SetLabel(int inLabel) { label = inLabel; }
  std::string GetName() const { return name; }
  void SetName(const std::string& inName) { name = inName; }
  double GetBranchLength() const { return branchLength; }
  void SetBranchLength(double length) { branchLength = length; }
  double GetProb() const { return mProb; }
  void SetProb(double prob) { mProb = prob; }
  void SetTree(Tree* inTree) { mTree = inTree; }
  Tree* GetTree() const { return mTree; }

  // Ring surgery.
  PolyNode* AttachTo(PolyNode* inNode);
  void Detach();
  void deleteRecursive();

  // Whole-subtree bookkeeping.
  void SetSuper(Tree* inTree);
  void TranslateLabels(int offset);
  int ComputeMinLeafLabel();
  void SetNames();
  int GetSize();
  void GetSpeciesNames(std::string* names, int& index);
  int IsDichotomous();
  int Dichotomise();
  int CheckDegree();
  int RegisterWithData(int& currentLabel, std::string* SpeciesNames, int Ntaxa);
  void Phylip(std::ostream& os, int withLengths, int withProbs, int withSpeciesNames,
              int withInternalLabels);

  // Splits of the subtree (the leaves below on side 1).
  Bipartition BipartitionPruning(BipartitionList* inBList);
  Bipartition GetBipartition();

  // Consensus building.
  int Analyse(Bipartition& inPartition);
  void Insert(Bipartition& inPartition, double prob, double length);

  // Drawing.
  int GetIntDepth();
  double GetDepth();
  void ComputeSizeAndDepth();
  void SetFormalBranchLengths(double scale, int order);
  double Draw(std::ostream& os, double scaleX, double scaleY, int withProbs,
              int withSpeciesNames, int withInternalLabels);

  // Split queries and rerooting.
  PolyNode* FindNode(Bipartition& inPartition, Boolean& Orientation);
  PolyNode* FindNodePruning(Bipartition& inPartition, Boolean& Orientation,
                            Bipartition& outPartition);
  PolyNode* FlipFlop();

  // Number of children found by walking the ring (does not trust `degree`).
  int CountChildren() const;

 private:
  // A fresh node in the same tree as this one (or on its own when there is none).
  PolyNode* NewSibling();
};

// The children of a node in ring order, taken as a list before a loop over them
// can change the ring.
std::vector<PolyNode*> ChildrenOf(const PolyNode* node);

#endif
