// Newick text and tree blocks: the reader with its whitespace and naming rules, and
// the writer with lengths and supports cut to four decimals.
#include <algorithm>
#include <iostream>

#include "Fatal.h"
#include "TaxaParameters.h"
#include "Tree.h"

namespace {

// Deepest tree the reader accepts, in nesting of parentheses and in depth once
// resolved into two children per node. Every tree operation recurses over the
// children of a node, so an absurdly deep tree would overflow the stack later on
// (even under the sanitizers' larger frames this depth is safe); a caterpillar or a
// star on 10001 taxa still reads.
const int MaxNewickDepth = 10000;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigitChar(int c) { return c >= '0' && c <= '9'; }

double ReadNewickDouble(std::istream& is) {
  double x = 0;
  if (!(is >> x)) Fatal("error in reading tree file : could not read a number\n");
  return x;
}

int ReadNewickInt(std::istream& is) {
  int x = 0;
  if (!(is >> x)) Fatal("error in reading tree file : could not read a leaf number\n");
  return x;
}

// After ")": an optional support, then an optional ":" and length of the node just
// closed. Nothing is skipped between ")" and what follows it.
void ReadAfterClosingBracket(std::istream& is, PolyNode* node) {
  int c = is.peek();
  if (c == ')' || c == ',' || c == ';') return;
  if (IsDigitChar(c)) {
    node->mProb = ReadNewickDouble(is);
    c = is.peek();
    if (c == ')' || c == ',') return;
    if (c != ':') Fatal("error in reading tree file : after reading a branchlength of an internal node\n");
  }
  if (c != ':') Fatal("error in reading tree file\n");
  is.get();
  node->branchLength = ReadNewickDouble(is);
  c = is.peek();
  if (c != ',' && c != ')' && c != ';') Fatal("error\n");
}

// A leaf given by its number, with an optional ":" and length.
void ReadLeafNumber(std::istream& is, PolyNode* node) {
  node->label = ReadNewickInt(is);
  int c = is.peek();
  if (c == ':') {
    is.get();
    node->branchLength = ReadNewickDouble(is);
    c = is.peek();
    if (c != ',' && c != ')') Fatal("error\n");
    return;
  }
  if (c != ')' && c != ',') Fatal("error in reading tree file\n");
}

// A name runs up to the next ",", ":" or ")" (blanks and other punctuation included),
// with an optional ":" and length after it. Its first character is the one that made
// the reader take a name, whatever it is: a ":" met where a token is expected (as in
// "(:0.5,b)") starts a name rather than giving a nameless leaf its length.
void ReadName(std::istream& is, PolyNode* node) {
  std::string word(1, static_cast<char>(is.get()));
  while (true) {
    int c = is.peek();
    if (c == std::char_traits<char>::eof())
      Fatal("error in reading treefile : unexpected end of file in string\n");
    if (c == ',' || c == ':' || c == ')') break;
    word += static_cast<char>(is.get());
  }
  node->name = word;
  if (is.peek() == ':') {
    is.get();
    node->branchLength = ReadNewickDouble(is);
  }
}

// Depth of the subtree once every node is resolved into two children: of the k
// children of a node, child j ends min(j, k-2) + 1 levels below it (the last two
// children share the deepest new node). A star of many leaves thus becomes a deep
// comb, which the recursive tree operations must still be able to walk.
int ResolvedDepth(const PolyNode* node) {
  if (node->IsLeaf()) return 0;
  const int k = node->CountChildren();
  int deepest = 0, j = 0;
  const PolyNode* c = node->down;
  do {
    int below = (k <= 2 ? 1 : std::min(j, k - 2) + 1) + ResolvedDepth(c);
    deepest = std::max(deepest, below);
    j++;
    c = c->next;
  } while (c != node->down);
  return deepest;
}

}  // namespace

void Tree::ReadPhylip(std::istream& is, PolyNode* currentNode) {
  PolyNode* const root = currentNode;
  PolyNode* node = currentNode;
  int depth = 0;
  while (IsBlank(is.peek())) is.get();
  while (true) {
    int c = is.peek();
    if (c == std::char_traits<char>::eof()) return;
    if (IsBlank(c)) {
      is.get();
    } else if (c == '(') {
      is.get();
      if (++depth > MaxNewickDepth)
        Fatal("error in reading tree file : brackets nested deeper than " +
              std::to_string(MaxNewickDepth) + " levels\n");
      PolyNode* child = NewNode();
      child->AttachTo(node);
      node = child;
    } else if (c == ',') {
      is.get();
      if (node == root) Fatal("error in reading tree file : found a coma not within brackets\n");
      PolyNode* sibling = NewNode();
      sibling->AttachTo(node->up);
      node = sibling;
    } else if (c == ')') {
      is.get();
      if (node == root) Fatal("error in reading tree file: found more closing than opening brackets\n");
      depth--;
      node = node->up;
      ReadAfterClosingBracket(is, node);
    } else if (c == ';') {
      is.get();
      if (node != root) Fatal("error in reading tree file : lacking closing brackets overall\n");
      return;
    } else if (IsDigitChar(c)) {
      ReadLeafNumber(is, node);
    } else {
      ReadName(is, node);
    }
  }
}

void Tree::ReadNewickBody(std::istream& is) {
  mRoot = NewNode();
  ReadPhylip(is, mRoot);
  if (ResolvedDepth(mRoot) > MaxNewickDepth)
    Fatal("error in reading tree file : the tree would be more than " +
          std::to_string(MaxNewickDepth) + " levels deep once resolved\n");
  SetLabelOffset(0);
  Dichotomise();
  mRoot->SetSuper(this);
}

void Tree::ReadFromStream(std::istream& is, int header) {
  if (header) {
    ReadNewickBody(is);
    return;
  }
  std::string word;
  while (true) {
    if (!(is >> word)) Fatal("error in Tree::ReadFromStream: input ended before a tree\n");
    if (word == "TaxaList") {
      mOwnedParam = std::make_unique<TaxaParameters>();
      mOwnedParam->ReadFromStream(is);
      mParam = mOwnedParam.get();
    } else if (word == "Tree") {
      if (!(is >> Name)) Fatal("error in Tree::ReadFromStream: input ended before a tree\n");
      ReadNewickBody(is);
      return;
    } else {
      Fatal("error in Tree::ReadFromStream: do not recognise " + word + "\n");
    }
  }
}

void Tree::WriteToStream(std::ostream& os, int header, int withLengths, int withProbs,
                         int withSpeciesNames, int withInternalLabels) {
  if (header) {
    if (!mParam) Fatal("error in Tree::WriteToStream: the tree has no taxon set\n");
    mParam->WriteToStream(os);
  }
  os << "Tree\t" << Name << "\t";
  Phylip(os, withLengths, withProbs, withSpeciesNames, withInternalLabels);
  os << ";\n";
}

void Tree::Phylip(std::ostream& os, int withLengths, int withProbs, int withSpeciesNames,
                  int withInternalLabels) {
  mRoot->Phylip(os, withLengths, withProbs, withSpeciesNames, withInternalLabels);
}
