#ifndef BIPARTITIONLIST_H
#define BIPARTITIONLIST_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Bipartition.h"
#include "TreeTypes.h"

class TaxaParameters;
class Tree;
class TreeList;

// The splits of one or many trees, each entry with a weight w_i (how often it occurs)
// and a sum of branch lengths L_i; W is the total weight (e.g. the number of trees).
// Entry i has frequency w_i / W (GetProb) and mean length L_i / w_i (GetLength).
class BipartitionList {
 public:
  TaxaParameters* mParam = nullptr;  // the taxon set; not owned (unless read by this list)
  int mSize = 0;                     // number of entries
  double mWeight = 0;                // total weight W
  std::vector<std::unique_ptr<Bipartition>> mBipartitionArray;  // entry splits; owned
  std::vector<double> mWeightArray;  // w_i
  std::vector<double> mLengthArray;  // L_i
  int mAllocatedSize = 0;            // capacity of the three arrays

  explicit BipartitionList(TaxaParameters* inParam);
  explicit BipartitionList(std::string filename);
  BipartitionList(Tree* inTree, double weight);
  BipartitionList(TreeList* inTreeList, double* weightarray, double cutoff);
  BipartitionList(const BipartitionList&) = delete;
  BipartitionList& operator=(const BipartitionList&) = delete;
  ~BipartitionList();

  void Prune(Tree* inTree);
  void Sort();
  void Truncate(double cutoff);
  void Flush();
  void Pop();
  void Modulo();
  int CheckForDuplicates();
  Boolean IsCompatibleWith(const Bipartition& B);
  int GetIndex(const Bipartition& B);
  void Reweight(double weight);
  void Append(BipartitionList* inList);
  void FastInsert(const Bipartition& B, double weight, double length);
  void Insert(const Bipartition& B, double weight, double length);

  int GetSize() const { return mSize; }
  double GetWeight() const { return mWeight; }
  TaxaParameters* GetParameters() const { return mParam; }
  double GetProb(int index) const;
  double GetLength(int index) const;
  Bipartition& operator[](int index);
  Bipartition GetBipartition(int index);

  void WriteToStream(std::ostream& os, int header);
  void ReadFromStream(std::istream& is);
  void writeKbipProba(std::ostream& os);

 private:
  std::unique_ptr<TaxaParameters> mOwnedParam;  // a taxon set read from a list file
  void Init();
  void Grow();
  void CheckIndex(int index) const;
  void SwapEntries(int a, int b);
};

#endif
