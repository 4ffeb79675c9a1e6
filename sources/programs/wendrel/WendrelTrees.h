#ifndef WENDREL_TREES_H
#define WENDREL_TREES_H

#include <fstream>

class Branch;
class Quorvane;

// The state's tree in Newick form with names and lengths (the root without
// one), then ";" and a line end.
void printPhylipTree(Quorvane* state, std::ostream& os);
void printPhylipTreeRecursion(Branch* branch, Quorvane* state, std::ostream& os);

#endif
