#ifndef TREE_H
#define TREE_H

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "BinaryNodeArray.h"
#include "PolyNode.h"
#include "TreeTypes.h"

class TaxaParameters;
class Bipartition;
class BipartitionList;

// A rooted tree whose nodes may have any number of children. It carries a tree
// between Newick text and the model state's binary node array, and serves the split
// lists, tree lists, consensus, drawing and rerooting operations.
//
// A tree owns every node it makes (NewNode), including nodes that its own operations
// later unlink (removed leaves, the old root of Trichotomise, spare nodes of
// rerooting): all of them are freed together with the tree. It never frees a taxon set
// it was given; a set it reads or builds itself is its own.
class Tree {
 public:
  int WithBranchLengths = 0, WithProb = 0, WithSpeciesNames = 0;  // declared, unused
  TaxaParameters* mParam = nullptr;    // taxon set giving names by taxon index; may be null
  std::vector<PolyNode*> mNodeList;    // the nodes by label, for a tree built from a model state
  PolyNode* mRoot = nullptr;           // the root
  int mLabelOffset = 0;                // the offset last given to SetLabelOffset
  int fromQV = 0;                      // 1 when built from a model state's node array
  std::string Name = "T";              // the tree's name

  explicit Tree(TaxaParameters* inParam);
  // An empty tree without a taxon set (spares callers the cast of a bare null).
  explicit Tree(std::nullptr_t) : Tree(static_cast<TaxaParameters*>(nullptr)) {}
  explicit Tree(std::string filename);
  Tree(const BinaryNodeArray& nodes, TaxaParameters* inparam);
  explicit Tree(Tree* from);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree();

  // A new node of this tree, owned by it.
  PolyNode* NewNode();

  PolyNode* GetRoot() const { return mRoot; }
  TaxaParameters* GetParameters() const { return mParam; }
  void SetParameters(TaxaParameters* inParam) { mParam = inParam; }
  PolyNode* GetLeaf(int index) const;
  std::string GetName() const { return Name; }
  void SetName(const std::string& inName) { Name = inName; }

  void FinishCreation();
  void SetNames();
  void SetLabelOffset(int offset);
  void TranslateLabels(int offset);
  int GetSize();
  void GetSpeciesNames(std::string* name);
  int Dichotomise();
  int IsDichotomous();
  void Trichotomise();
  int RegisterWithData(std::string* SpeciesNames, int Ntaxa);
  void Clone(PolyNode* node, PolyNode* fromNode);

  // Newick and tree blocks.
  void ReadFromStream(std::istream& is, int header);
  void ReadPhylip(std::istream& is, PolyNode* currentNode);
  void WriteToStream(std::ostream& os, int header, int withLengths, int withProbs,
                     int withSpeciesNames, int withInternalLabels);
  void Phylip(std::ostream& os, int withLengths, int withProbs, int withSpeciesNames,
              int withInternalLabels);
  void ToMrBayes(std::ostream& os);

  // Splits.
  void BipartitionPruning(BipartitionList* inList);

  // Drawing.
  void SetFormalBranchLengths(double scale);
  void ToLatex(std::ostream& os, double sizeX, double sizeY, int withLengths, int withProbs,
               int withSpeciesNames, int withInternalLabels);
  void ToPS(std::string target, double sizeX, double sizeY, int withLengths, int withProbs,
            int withSpeciesNames, int withInternalLabels);

  // Split queries, rerooting and leaf removal.
  PolyNode* FindNode(Bipartition& inPartition, Boolean& Orientation);
  PolyNode* FindNode(Bipartition& inPartition);
  Boolean operator==(Tree& from);
  Boolean operator!=(Tree& from);
  void RootAt(Bipartition inPartition);
  void RootAt(PolyNode* inNode);
  int Eliminate(std::string species);
  int Eliminate(PolyNode* node, std::string species);
  void Eliminate(int label);
  int Eliminate(PolyNode* node, int label);

 private:
  std::vector<std::unique_ptr<PolyNode>> mNodeStore;  // every node made by this tree
  std::unique_ptr<TaxaParameters> mOwnedParam;        // a taxon set made by this tree

  // Reads a tree block after its "Tree" keyword, or the Newick text of header form.
  void ReadNewickBody(std::istream& is);
  // Checks that the leaves carry each taxon 0..Ntaxa-1 exactly once and that no
  // internal node has a single child; reports the first fault and returns 0.
  int CheckLeavesMatchTaxa(std::string* SpeciesNames, int Ntaxa);
};

#endif
