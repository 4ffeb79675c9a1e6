#include "BPCompare.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "BipartitionList.h"
#include "Fatal.h"
#include "Tree.h"
#include "TreeList.h"

namespace {

// Writes the integer part of x: as an integer where it has one, as the double itself
// (inf, nan) where it has none.
void WriteIntegerPart(std::ostream& os, double x) {
  double t = std::trunc(x);
  if (std::isfinite(t) && std::fabs(t) < 9.0e18)
    os << static_cast<long long>(t);
  else
    os << t;
}

// Indices 0..n-1 ordered by decreasing key, equal keys keeping their order.
template <typename Key>
std::vector<int> StableDecreasingOrder(const std::vector<Key>& key) {
  std::vector<int> order(key.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
  int n = static_cast<int>(order.size());
  for (int k = 0; k < n - 1; k++)
    for (int j = n - 1; j > k; j--)
      if (key[order[j]] > key[order[j - 1]]) std::swap(order[j], order[j - 1]);
  return order;
}

struct SplitTrack {  // one split of the union, followed over the samples
  double minprob = 1, maxprob = 0, meanprob = 0;
  int minchange = 0, maxt = 0;
  double rate = 0;
  bool selected = false;
};

}  // namespace

double BPCompare(TreeList** list, int P, int& MaxTime, std::ostream* osp, double cutoff,
                 int detailed) {
  if (P < 1) Fatal("error in BPCompare : no tree list to compare\n");
  std::vector<std::unique_ptr<BipartitionList>> freq;
  for (int p = 0; p < P; p++)
    freq.push_back(std::make_unique<BipartitionList>(list[p], nullptr, cutoff));

  int size = list[0]->GetSize();
  double meansize = 0;
  for (int p = 0; p < P; p++) {
    if (list[p]->GetSize() < size) size = list[p]->GetSize();
    meansize += list[p]->GetSize();
  }
  meansize /= P;

  BipartitionList all(list[0]->GetParameters());
  for (int p = 0; p < P; p++) all.Append(freq[p].get());
  const int bpsize = all.GetSize();

  std::vector<std::vector<double>> prob(P, std::vector<double>(bpsize, 0));
  for (int p = 0; p < P; p++)
    for (int k = 0; k < bpsize; k++) {
      int j = freq[p]->GetIndex(all[k]);
      prob[p][k] = (j == -1) ? 0 : freq[p]->GetProb(j);
    }

  std::vector<double> diff(bpsize, 0);
  double maxdiff = 0;
  for (int k = 0; k < bpsize; k++) {
    for (int p = 0; p < P; p++)
      for (int q = p + 1; q < P; q++) {
        double d = std::fabs(prob[p][k] - prob[q][k]);
        if (d > diff[k]) diff[k] = d;
      }
    if (diff[k] > maxdiff) maxdiff = diff[k];
  }

  std::vector<SplitTrack> track(bpsize);
  int selected = 0;
  double MinChange = -1;
  if (detailed) {
    std::vector<std::vector<int>> nchange(P, std::vector<int>(bpsize, 0));
    std::vector<std::vector<int>> maxtime(P, std::vector<int>(bpsize, 0));
    for (int p = 0; p < P; p++) {
      // present[k][i]: split k of the union is in tree i of sample p
      std::vector<std::vector<char>> present(bpsize, std::vector<char>(size, 0));
      BipartitionList scratch(list[0]->GetParameters());
      for (int i = 0; i < size; i++) {
        list[p]->GetTree(i)->BipartitionPruning(&scratch);
        for (int e = 0; e < scratch.GetSize(); e++) {
          int k = all.GetIndex(scratch[e]);
          if (k != -1) present[k][i] = 1;
        }
        scratch.Flush();
      }
      for (int k = 0; k < bpsize; k++) {
        int run = 0, longest = 0;
        for (int i = 1; i < size; i++) {
          if (present[k][i] == present[k][i - 1]) {
            run++;
          } else {
            nchange[p][k]++;
            if (run > longest) longest = run;
            run = 0;
          }
        }
        if (run > longest) longest = run;
        maxtime[p][k] = longest;
      }
    }
    MaxTime = 0;
    for (int k = 0; k < bpsize; k++) {
      SplitTrack& t = track[k];
      t.minchange = nchange[0][k];
      for (int p = 0; p < P; p++) {
        if (prob[p][k] < t.minprob) t.minprob = prob[p][k];
        if (prob[p][k] > t.maxprob) t.maxprob = prob[p][k];
        t.meanprob += prob[p][k];
        if (nchange[p][k] < t.minchange) t.minchange = nchange[p][k];
        if (maxtime[p][k] > t.maxt) t.maxt = maxtime[p][k];
      }
      t.meanprob /= P;
      t.rate = static_cast<double>(size) / t.maxt / t.meanprob / (1 - t.meanprob) / 4;
      t.selected = t.maxprob > cutoff && t.minprob < 1 - cutoff;
      if (!t.selected) continue;
      if (selected == 0 || t.rate < MinChange) MinChange = t.rate;
      if (t.maxt > MaxTime) MaxTime = t.maxt;
      selected++;
    }
  }

  if (osp) {
    std::ostream& os = *osp;
    os << "sample size : " << size << "\n";
    os << "mean number of bp : ";
    WriteIntegerPart(os, meansize);
    os << "\n";
    os << "total number of bp : " << bpsize << "\n";
    os << "cutoff : " << cutoff << "\n";
    if (detailed) {
      os << "number of bp after selection : " << selected << "\n";
      os << "min number of changes : " << MinChange << "\n";
      os << "max time : " << MaxTime << "\n";
    }
    os << "bipartition\tmaxdiff\tprobs\n";
    os << "\n";
    for (int k : StableDecreasingOrder(diff)) {
      all[k].WriteToStream(os);
      os << "\t";
      WriteIntegerPart(os, 100 * diff[k]);
      os << "\t";
      for (int p = 0; p < P; p++) os << "\t" << prob[p][k];
      os << "\n";
    }
    os << "\n\n";
    if (detailed) {
      std::vector<int> maxt(bpsize);
      for (int k = 0; k < bpsize; k++) maxt[k] = track[k].maxt;
      const char* headerLine = "bipartition\tmaxtime\tminchange\t\tmaxdiff\tminprob\tmeanprob\tmaxprob\n";
      auto table = [&](std::ostream& out) {
        out << headerLine << "\n";
        for (int k : StableDecreasingOrder(maxt)) {
          const SplitTrack& t = track[k];
          if (!t.selected) continue;
          all[k].WriteToStream(out);
          out << "\t" << t.maxt << "\t" << t.minchange << "\t";
          WriteIntegerPart(out, t.rate);
          out << "\t" << "\t";
          WriteIntegerPart(out, 100 * diff[k]);
          out << "\t";
          WriteIntegerPart(out, 100 * t.minprob);
          out << "\t";
          WriteIntegerPart(out, 100 * t.meanprob);
          out << "\t";
          WriteIntegerPart(out, 100 * t.maxprob);
          out << "\n";
        }
      };
      table(os);
      std::cout << "\n";
      table(std::cout);
    }
  }
  return maxdiff;
}
