#ifndef BPCOMPARE_H
#define BPCOMPARE_H

#include <iosfwd>

class TreeList;

// Compares the split frequencies of P samples of trees: returns the largest difference
// of a split's frequency between two samples. With `detailed` set it also follows each
// split along each sample (how often it comes and goes, its longest stay) and sets
// MaxTime. The report goes to *osp when osp is not null. The trees of every list are
// trichotomised on the way.
double BPCompare(TreeList** list, int P, int& MaxTime, std::ostream* osp, double cutoff,
                 int detailed);

#endif
