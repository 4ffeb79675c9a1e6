#include "BipartitionList.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <utility>

#include "Fatal.h"
#include "PolyNode.h"
#include "TaxaParameters.h"
#include "Tree.h"
#include "TreeList.h"

namespace {

const int InitialCapacity = 100;

// Product of the odd numbers below `bound` (1 for an empty product), in doubles:
// exact while it fits 53 bits, which covers every taxon count the integer form
// could hold and more.
double OddProductBelow(int bound) {
  double p = 1;
  for (int k = 1; k < bound; k += 2) p *= k;
  return p;
}

}  // namespace

void BipartitionList::Init() {
  mSize = 0;
  mWeight = 0;
  mAllocatedSize = InitialCapacity;
  mBipartitionArray.clear();
  mBipartitionArray.resize(mAllocatedSize);
  mWeightArray.assign(mAllocatedSize, 0);
  mLengthArray.assign(mAllocatedSize, 0);
}

BipartitionList::BipartitionList(TaxaParameters* inParam) : mParam(inParam) { Init(); }

BipartitionList::BipartitionList(std::string filename) {
  Init();
  std::ifstream is(filename);
  if (!is) Fatal("error in BipartitionList: cannot open " + filename + "\n");
  ReadFromStream(is);
}

BipartitionList::BipartitionList(Tree* inTree, double weight) : mParam(inTree->GetParameters()) {
  Init();
  Prune(inTree);
}

BipartitionList::BipartitionList(TreeList* inTreeList, double* weightarray, double cutoff)
    : mParam(inTreeList->GetParameters()) {
  Init();
  for (int i = 0; i < inTreeList->GetSize(); i++) {
    BipartitionList one(mParam);
    one.Prune(inTreeList->GetTree(i));
    if (weightarray) one.Reweight(weightarray[i]);
    Append(&one);
  }
  Sort();
  CheckForDuplicates();
}

BipartitionList::~BipartitionList() = default;

void BipartitionList::Grow() {
  mAllocatedSize *= 2;
  mBipartitionArray.resize(mAllocatedSize);
  mWeightArray.resize(mAllocatedSize, 0);
  mLengthArray.resize(mAllocatedSize, 0);
}

void BipartitionList::CheckIndex(int index) const {
  if (index < 0 || index >= mSize)
    Fatal("error in BipartitionList: entry " + std::to_string(index) +
          " is outside the list (size " + std::to_string(mSize) + ")\n");
}

void BipartitionList::Prune(Tree* inTree) {
  if (!inTree || !inTree->GetRoot()) Fatal("error in BipartitionList::Prune : no tree\n");
  Flush();
  inTree->Trichotomise();
  inTree->GetRoot()->BipartitionPruning(this);
  Modulo();
  mWeight = 1;
}

void BipartitionList::SwapEntries(int a, int b) {
  std::swap(mBipartitionArray[a], mBipartitionArray[b]);
  std::swap(mWeightArray[a], mWeightArray[b]);
  std::swap(mLengthArray[a], mLengthArray[b]);
}

void BipartitionList::Sort() {
  for (int k = 0; k < mSize - 1; k++)
    for (int j = mSize - 1; j > k; j--)
      if (mWeightArray[j] > mWeightArray[j - 1]) SwapEntries(j - 1, j);
}

void BipartitionList::Truncate(double cutoff) {
  int keep = 0;
  while (keep < mSize && GetProb(keep) >= cutoff) keep++;
  for (int i = keep; i < mSize; i++) {
    mBipartitionArray[i].reset();
    mWeightArray[i] = 0;
    mLengthArray[i] = 0;
  }
  mSize = keep;
}

void BipartitionList::Flush() {
  for (int i = 0; i < mSize; i++) {
    mBipartitionArray[i].reset();
    mWeightArray[i] = 0;
    mLengthArray[i] = 0;
  }
  mSize = 0;
  mWeight = 0;
}

void BipartitionList::Pop() {
  if (mSize == 0) Fatal("error in BipartitionList : pop called on list of size 0\n");
  mSize--;
  mBipartitionArray[mSize].reset();
  mWeightArray[mSize] = 0;
  mLengthArray[mSize] = 0;
}

void BipartitionList::Modulo() {
  for (int i = 0; i < mSize; i++) mBipartitionArray[i]->Modulo();
}

int BipartitionList::CheckForDuplicates() {
  int found = 0;
  for (int j = 0; j < mSize; j++) {
    for (int k = j + 1; k < mSize; k++) {
      if (*mBipartitionArray[j] == *mBipartitionArray[k]) {
        std::cerr << "error: found duplicates\n";
        mBipartitionArray[j]->WriteToStream(std::cerr);
        std::cerr << "\n";
        mBipartitionArray[k]->WriteToStream(std::cerr);
        std::cerr << "\n";
        found = 1;
      }
    }
  }
  return found;
}

Boolean BipartitionList::IsCompatibleWith(const Bipartition& B) {
  for (int i = 0; i < mSize; i++)
    if (!mBipartitionArray[i]->IsCompatibleWith(B)) return 0;
  return 1;
}

int BipartitionList::GetIndex(const Bipartition& B) {
  for (int i = 0; i < mSize; i++)
    if (*mBipartitionArray[i] == B) return i;
  return -1;
}

void BipartitionList::Reweight(double weight) {
  for (int i = 0; i < mSize; i++) mWeightArray[i] = weight / mWeight * mWeightArray[i];
  mWeight = weight;
}

void BipartitionList::Append(BipartitionList* inList) {
  for (int j = 0; j < inList->mSize; j++) {
    int k = GetIndex(*inList->mBipartitionArray[j]);
    if (k == -1) {
      FastInsert(*inList->mBipartitionArray[j], 0, 0);
      k = mSize - 1;
    }
    mWeightArray[k] += inList->mWeightArray[j];
    mLengthArray[k] += inList->mLengthArray[j];
  }
  mWeight += inList->mWeight;
}

void BipartitionList::FastInsert(const Bipartition& B, double weight, double length) {
  if (mSize == mAllocatedSize) Grow();
  mBipartitionArray[mSize] = std::make_unique<Bipartition>(B);
  mWeightArray[mSize] = weight;
  mLengthArray[mSize] = length;
  mSize++;
}

void BipartitionList::Insert(const Bipartition& B, double weight, double length) {
  FastInsert(B, weight, length);
}

double BipartitionList::GetProb(int index) const {
  CheckIndex(index);
  return mWeightArray[index] / mWeight;
}

double BipartitionList::GetLength(int index) const {
  CheckIndex(index);
  return mLengthArray[index] / mWeightArray[index];
}

Bipartition& BipartitionList::operator[](int index) {
  CheckIndex(index);
  return *mBipartitionArray[index];
}

Bipartition BipartitionList::GetBipartition(int index) {
  CheckIndex(index);
  return *mBipartitionArray[index];
}

void BipartitionList::WriteToStream(std::ostream& os, int header) {
  if (header) mParam->WriteToStream(os);
  os << "BipartitionList\n";
  os << "Size " << mSize << "\n";
  os << "Weight " << mWeight << "\n";
  os << "\n";
  for (int i = 0; i < mSize; i++) {
    mBipartitionArray[i]->WriteToStream(os);
    os << "\t" << GetProb(i) << "\t" << GetLength(i) << "\n";
  }
}

void BipartitionList::ReadFromStream(std::istream& is) {
  std::string word;
  while (true) {
    if (!(is >> word)) Fatal("error in BipartitionList::ReadFromStream\n");
    if (word == "End") return;
    if (word == "TaxaList") {
      auto read = std::make_unique<TaxaParameters>();
      read->ReadFromStream(is);
      // Splits already read stay in the list: they must fit the new set, and are
      // moved onto it so that none refers to the set about to be freed.
      for (int i = 0; i < mSize; i++) {
        if (mBipartitionArray[i]->Ntaxa != read->Ntaxa)
          Fatal("error in BipartitionList::ReadFromStream : a taxon set of " +
                std::to_string(read->Ntaxa) + " taxa follows splits of " +
                std::to_string(mBipartitionArray[i]->Ntaxa) + " taxa\n");
        mBipartitionArray[i]->mParam = read.get();
      }
      mOwnedParam = std::move(read);
      mParam = mOwnedParam.get();
    } else if (word == "BipartitionList") {
      if (!mParam) Fatal("error in BipartitionList::ReadFromStream : no taxon set before the list\n");
      std::string label;
      int n = 0;
      double W = 0;
      if (!(is >> label >> n >> label >> W) || n < 0)
        Fatal("error in BipartitionList::ReadFromStream : unreadable list header\n");
      Flush();
      mWeight = W;
      Bipartition split(mParam);
      for (int i = 0; i < n; i++) {
        double p = 0, m = 0;
        split.ReadFromStream(is);
        if (!(is >> p >> m))
          Fatal("error in BipartitionList::ReadFromStream : unreadable or truncated entry\n");
        FastInsert(split, W * p, W * p * m);
      }
    } else {
      Fatal("error in BipartitionList::ReadFromStream\n");
    }
  }
}

void BipartitionList::writeKbipProba(std::ostream& os) {
  int n = mParam->Ntaxa;
  double T = OddProductBelow(2 * n - 4);
  std::vector<double> expected(n + 1, 0), mean(n + 1, 0), var(n + 1, 0), diff(n + 1, 0);
  std::vector<int> count(n + 1, 0);
  for (int i = 1; i < (n + 1) / 2.0; i++)
    expected[i] = OddProductBelow(2 * i - 2) * OddProductBelow(2 * (n - i - 1)) / T;
  for (int i = 0; i < mSize; i++) {
    if (mBipartitionArray[i]->Ntaxa != n)
      Fatal("error in BipartitionList::writeKbipProba : a split of " +
            std::to_string(mBipartitionArray[i]->Ntaxa) + " taxa in a list of " +
            std::to_string(n) + " taxa\n");
    int k = mBipartitionArray[i]->sizeBip();
    count[k]++;
    mean[k] += GetProb(i);
  }
  for (int k = 0; k <= n; k++)
    if (count[k] > 0) mean[k] /= count[k];
  for (int i = 0; i < mSize; i++) {
    int k = mBipartitionArray[i]->sizeBip();
    double d = mean[k] - GetProb(i);
    var[k] += d * d;
  }
  for (int k = 0; k <= n; k++) {
    var[k] /= (count[k] - 1);
    diff[k] = 100 * (mean[k] - expected[k]) / expected[k];
  }
  for (int k = 0; k < n; k++) {
    if (count[k] > 0)
      os << -std::log(mean[k]) << "\t" << -std::log(expected[k]) << "\t" << std::sqrt(var[k])
         << "\t" << diff[k] << "\n";
  }
}
