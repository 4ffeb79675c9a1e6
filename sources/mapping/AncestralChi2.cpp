// A diagnostic of ancestral states: for every internal node, the composition
// of the alignment at the leaves below it against the node's mean ancestral
// state frequencies over the sites, as a chi-square-like distance scaled by
// the number of sites. The divisor is the leaf frequency, and states absent
// from the leaves below a node are left out of its sum.

#include <iostream>
#include <vector>

#include "Quorvane.h"

void Quorvane::ancestralEMPchi2internalBranchPropagator(Branch* branch, double*** ancestralFreq,
                                                        double* leafEMP, int* nbLeaf,
                                                        double* branchChi2) {
  const int n = branch->indexTipNode;
  const AmphiNode& node = tree[n];
  if (node.Left() == nullptr) {
    *nbLeaf = 1;
    for (int i = 0; i < Nsite; i++) {
      const int x = Data[n][i];
      if (x == -1) {
        for (int j = 0; j < Nstate; j++) leafEMP[j] += 1.0 / Nstate;
      } else {
        leafEMP[x] += 1;
      }
    }
    double sum = 0;
    for (int j = 0; j < Nstate; j++) sum += leafEMP[j] / Nsite;
    if (sum != 1) std::cerr << "leaf emp, branche " << n << " sum " << sum << "\n";
    branchChi2[n] = 0;
    return;
  }

  std::vector<double> leftEMP(Nstate, 0.0), rightEMP(Nstate, 0.0), expected(Nstate, 0.0);
  int leftCount = 0;
  int rightCount = 0;
  ancestralEMPchi2internalBranchPropagator(&branchTree[node.Left()->label], ancestralFreq,
                                           leftEMP.data(), &leftCount, branchChi2);
  ancestralEMPchi2internalBranchPropagator(&branchTree[node.Right()->label], ancestralFreq,
                                           rightEMP.data(), &rightCount, branchChi2);

  double expectedSum = 0;
  for (int j = 0; j < Nstate; j++) {
    double total = 0;
    for (int i = 0; i < Nsite; i++) total += ancestralFreq[n][i][j];
    expected[j] = total / Nsite;
    expectedSum += expected[j];
  }
  if (expectedSum != 1) std::cerr << "ancestral emp, branche " << n << " sum " << expectedSum << "\n";

  *nbLeaf = leftCount + rightCount;
  for (int j = 0; j < Nstate; j++) leafEMP[j] = rightEMP[j] + leftEMP[j];

  std::vector<double> observed(Nstate);
  double observedSum = 0;
  for (int j = 0; j < Nstate; j++) {
    observed[j] = leafEMP[j] / (static_cast<double>(Nsite) * *nbLeaf);
    observedSum += observed[j];
  }
  if (observedSum != 1) std::cerr << "leaf emp, branche " << n << " sum " << observedSum << "\n";

  double chi2 = 0;
  for (int j = 0; j < Nstate; j++) {
    if (leafEMP[j] == 0) continue;
    const double d = observed[j] - expected[j];
    chi2 += d * d / observed[j];
  }
  branchChi2[n] = Nsite * chi2;
}
