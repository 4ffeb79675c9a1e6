#ifndef OSTREE_H
#define OSTREE_H

// The labelled tree of the posterior-predictive tree statistic: a rooted binary
// tree over taxon rows, every node labelled (leaves by their row, inner nodes
// n .. 2n-2 in post-order, so the root is 2n-2).

#include <istream>
#include <memory>
#include <string>
#include <vector>

struct OSbranch {
  OSbranch* upB = nullptr;
  OSbranch* leftB = nullptr;
  OSbranch* rightB = nullptr;
  int blabel = 0;
};

class OStree {
 public:
  explicit OStree(int nbbranch);
  OStree(const OStree&) = delete;
  OStree& operator=(const OStree&) = delete;

  OSbranch* root = nullptr;
  int nBranch;
  std::vector<OSbranch> allBranch;
  std::vector<std::string> speciesName;
  std::string fileName;  // the file read, named in front of its refusals (empty for a text)

  // Reads the tree word from the open file and links the nodes; a text that is
  // not a tree over the leaves 0 .. n-1, each once, ends the run with
  // "bad labeled tree format".
  void readLabelTree(std::istream& is);
  // Parses one subtree from the tokens; returns its label.
  int readLabelTreeRecursion(std::istream& tokens, int* internal);

  // Marks, for every site, the states of the leaves inside (outside) the clade
  // below node lbl in seenstate[site][state], and adds their number to *tsize.
  void diversitySubTree(int lbl, std::vector<std::vector<int>>& seenstate,
                        const std::vector<std::vector<int>>& data, int* tsize) const;
  void diversityRemainingTree(int lbl, std::vector<std::vector<int>>& seenstate,
                              const std::vector<std::vector<int>>& data, int* tsize) const;

  int TaxonCount() const { return (nBranch + 1) / 2; }

 private:
  [[noreturn]] void badFormat() const;
  std::string inFile() const { return fileName.empty() ? std::string() : fileName + ": "; }
  void diversitySubTreeRecursion(const OSbranch* b, std::vector<std::vector<int>>& seenstate,
                                 const std::vector<std::vector<int>>& data, int* tsize) const;
  void diversityRemainingTreeRecursion(const OSbranch* b, const OSbranch* excluded,
                                       std::vector<std::vector<int>>& seenstate,
                                       const std::vector<std::vector<int>>& data, int* tsize) const;
  std::vector<int> leafSeen_;
  int depth_ = 0;
};

// Each ":", "(", ")", "," and ";" with a blank before and after it.
std::string insertSpace(const std::string& text);

// Reads the labelled tree file (-r); an unreadable file or a first word that is
// not a positive number ends the run with a message and status 1.
std::unique_ptr<OStree> readOStree(const std::string& topofile);

#endif
