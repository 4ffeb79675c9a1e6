/*
 * Parses a labelled binary tree from text into a fixed array of nodes, then gathers which states
 * occur at each site inside or outside a clade. readOStree sizes the array from the leading taxon
 * count; readLabelTree then splits the tree word into tokens and starts the recursive parser,
 * which links children to parents. The diversity walks rely on those links, and the walk outside a
 * clade also on root, so parsing has to come first. Malformed text ends the run through Fatal.
 */
#include "OStree.h"

#include <fstream>
#include <sstream>

#include "Fatal.h"

namespace {

bool isDecimal(const std::string& token) {
  // Nine digits at most keep std::stoi within a 32-bit int; a sign is refused too, so no label is
  // negative.
  if (token.empty() || token.size() > 9) return false;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

void OStree::badFormat() const { Fatal(inFile() + "bad labeled tree format\n"); }

// A tree of n leaves has 2n-1 nodes: 5 nodes give (5+1)/2 = 3 species names. Nodes link by
// pointers into allBranch, so resizing it after parsing would leave them dangling.
OStree::OStree(int nbbranch) : nBranch(nbbranch), allBranch(nbbranch), speciesName((nbbranch + 1) / 2) {
  for (int k = 0; k < nBranch; k++) allBranch[k].blabel = k;
}

std::string insertSpace(const std::string& text) {
  std::string spaced;
  for (char c : text) {
    // "(0,1);" becomes " ( 0 , 1 ) ; ", so that >> yields one token at a time. A ":" becomes a
    // token of its own, which the parser refuses, so branch lengths are not accepted.
    if (c == ':' || c == '(' || c == ')' || c == ',' || c == ';') {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
  }
  return spaced;
}

int OStree::readLabelTreeRecursion(std::istream& tokens, int* internal) {
  std::string token;
  if (!(tokens >> token)) badFormat();
  // Every tree walk recurses; deeper nesting than the tree library accepts is refused.
  if (depth_ > 10000) Fatal(inFile() + "bad labeled tree format (nested deeper than 10000 levels)\n");
  if (token != "(") {
    // A leaf: its row, within the tree's taxa and not seen before.
    if (!isDecimal(token)) badFormat();
    int label = std::stoi(token);
    // The range test comes first because label indexes leafSeen_.
    if (label >= TaxonCount() || leafSeen_[label]) badFormat();
    leafSeen_[label] = 1;
    return label;
  }
  depth_++;
  int left = readLabelTreeRecursion(tokens, internal);
  if (!(tokens >> token) || token != ",") badFormat();
  int right = readLabelTreeRecursion(tokens, internal);
  depth_--;
  if (!(tokens >> token) || token != ")") badFormat();
  if (*internal >= nBranch) badFormat();  // more leaves than the file announced
  OSbranch& node = allBranch[*internal];
  node.leftB = &allBranch[left];
  node.rightB = &allBranch[right];
  allBranch[left].upB = &node;
  allBranch[right].upB = &node;
  // Numbered only after both children: with 3 taxa, "((0,1),2);" labels the inner pair 3 and the
  // root 4.
  return (*internal)++;
}

void OStree::readLabelTree(std::istream& is) {
  std::string word;
  // Reads up to the first blank only, so a tree written with blanks inside is cut short and
  // refused.
  if (!(is >> word)) badFormat();
  std::istringstream tokens(insertSpace(word));
  // The first inner label equals the taxon count: 5 nodes give (5-1)/2+1 = 3.
  int internal = (nBranch - 1) / 2 + 1;
  leafSeen_.assign(TaxonCount(), 0);
  int top = readLabelTreeRecursion(tokens, &internal);
  std::string end;
  if (!(tokens >> end) || end != ";") badFormat();
  // Every leaf once and every inner label used: the root is the last node.
  if (top != nBranch - 1) badFormat();
  root = &allBranch[top];
}

std::unique_ptr<OStree> readOStree(const std::string& topofile) {
  std::ifstream is(topofile);
  if (!is) Fatal("ERROR: cannot open the labelled tree file " + topofile + "\n");
  std::string first;
  if (!(is >> first) || !isDecimal(first) || std::stoi(first) < 1 || std::stoi(first) > 1000000)
    Fatal("ERROR: the labelled tree file " + topofile + " must begin with the number of taxa\n");
  int n = std::stoi(first);
  auto tree = std::make_unique<OStree>(2 * n - 1);
  tree->fileName = topofile;
  tree->readLabelTree(is);
  return tree;
}

void OStree::diversitySubTreeRecursion(const OSbranch* b, std::vector<std::vector<int>>& seenstate,
                                       const std::vector<std::vector<int>>& data, int* tsize) const {
  if (!b->leftB || !b->rightB) {
    const std::vector<int>& row = data[b->blabel];
    for (std::size_t j = 0; j < seenstate.size(); j++) {
      // A missing cell is -1 and would index before the row. Marks are only ever added, so the
      // caller supplies seenstate sized and cleared.
      if (row[j] != -1) seenstate[j][row[j]] = 1;
    }
    (*tsize)++;
    return;
  }
  diversitySubTreeRecursion(b->leftB, seenstate, data, tsize);
  diversitySubTreeRecursion(b->rightB, seenstate, data, tsize);
}

void OStree::diversityRemainingTreeRecursion(const OSbranch* b, const OSbranch* excluded,
                                             std::vector<std::vector<int>>& seenstate,
                                             const std::vector<std::vector<int>>& data, int* tsize) const {
  // Stopping at this node drops its whole clade: in "((0,1),2);" excluding node 3 leaves leaf 2.
  // Excluding the root marks nothing and leaves *tsize unchanged.
  if (b == excluded) return;
  if (!b->leftB || !b->rightB) {
    diversitySubTreeRecursion(b, seenstate, data, tsize);
    return;
  }
  diversityRemainingTreeRecursion(b->leftB, excluded, seenstate, data, tsize);
  diversityRemainingTreeRecursion(b->rightB, excluded, seenstate, data, tsize);
}

void OStree::diversitySubTree(int lbl, std::vector<std::vector<int>>& seenstate,
                              const std::vector<std::vector<int>>& data, int* tsize) const {
  diversitySubTreeRecursion(&allBranch[lbl], seenstate, data, tsize);
}

void OStree::diversityRemainingTree(int lbl, std::vector<std::vector<int>>& seenstate,
                                    const std::vector<std::vector<int>>& data, int* tsize) const {
  diversityRemainingTreeRecursion(root, &allBranch[lbl], seenstate, data, tsize);
}
