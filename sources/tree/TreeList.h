#ifndef TREELIST_H
#define TREELIST_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Bipartition.h"

class TaxaParameters;
class Tree;

// A sample of trees on one taxon set, read from a tree-list file or a Nexus tree file.
class TreeList {
 public:
  TaxaParameters* mParam = nullptr;  // the taxon set of all trees; not owned (unless read here)
  int mSize = 0;                     // number of trees
  std::vector<std::unique_ptr<Tree>> mTreeArray;  // the trees; owned

  explicit TreeList(std::string filename);
  TreeList(TaxaParameters* inParam, int inSize);
  TreeList(const TreeList&) = delete;
  TreeList& operator=(const TreeList&) = delete;
  ~TreeList();

  int GetSize() const { return mSize; }
  TaxaParameters* GetParameters() const { return mParam; }
  Tree* GetTree(int index);
  void SetParameters();

  void WriteToStream(std::ostream& os, int header);
  void ReadFromStream(std::istream& is);
  void RootAt(Bipartition outgroup);
  void ToPS(std::string target, int every, double sizeX, double sizeY, int withLengths,
            int withProbs, int withSpeciesNames, int withInternalLabels);

 private:
  std::unique_ptr<TaxaParameters> mOwnedParam;  // a taxon set read from the file
  void ReadBlocks(std::istream& is, std::string word);
  void ReadNexusTrees(std::istream& is);
  void AddTree(std::unique_ptr<Tree> tree);
  // Tree `index`, which must be present (a list made with empty slots may still hold some).
  Tree* PresentTree(int index);
};

#endif
