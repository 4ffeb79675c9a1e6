// Trees drawn as LaTeX pictures of horizontal and vertical lines, alone or turned into
// PostScript. Branch lengths set the horizontal extent; leaves are spaced evenly.
#include <fstream>
#include <iostream>
#include <vector>

#include "Fatal.h"
#include "PostScriptOutput.h"
#include "Random.h"
#include "TexEscape.h"
#include "Tree.h"
#include "TreeList.h"
#include "mystring.h"

namespace {

// A picture coordinate: cut toward zero to two decimals; a value cut to nothing is
// written 0, never -0.
double Coordinate(double x) { return approx(x) + 0.0; }

}  // namespace

// Counts the branches down to the farthest leaf: 0 for a leaf, 1 for a node with only leaves below
// it.
int PolyNode::GetIntDepth() {
  intdepth = 0;
  for (PolyNode* c : ChildrenOf(this)) {
    int d = 1 + c->GetIntDepth();
    if (d > intdepth) intdepth = d;
  }
  return intdepth;
}

// The node's own branch is included: length 2 above leaves of lengths 1 and 3 gives 5. The first
// child is taken whatever its value, so that negative depths are not hidden by the starting 0.
double PolyNode::GetDepth() {
  double deepest = 0;
  bool first = true;
  for (PolyNode* c : ChildrenOf(this)) {
    double d = c->GetDepth();
    if (first || d > deepest) deepest = d;
    first = false;
  }
  depth = branchLength + deepest;
  return depth;
}

// Must be run again after branch lengths change, since ToLatex scales by the stored depth and Draw
// places children by the stored size.
void PolyNode::ComputeSizeAndDepth() {
  GetSize();
  GetDepth();
}

// Gives internal nodes one unit and lets each leaf use up the remaining levels, so that all leaves
// line up. For ((a,b),c) with scale 1 the root starts at order 3: a and b get 1 below an inner
// branch of 1, and c gets 2.
void PolyNode::SetFormalBranchLengths(double scale, int order) {
  if (IsLeaf()) {
    branchLength = order * scale;
    return;
  }
  // An internal node at order 1 would pass 0 to its children. Starting from GetIntDepth() + 1
  // keeps this from happening.
  if (order == 1) Fatal("error in PolyNode::SetFormalBranchLength : order = 0 \n");
  branchLength = scale;
  for (PolyNode* c : ChildrenOf(this)) c->SetFormalBranchLengths(scale, order - 1);
}

// Needs X, Y and size set on this node, and size on those below. Children get bands of height size
// * scaleY, stacked around Y: with Y = 1, scaleY = 1 and child sizes 2 and 1, the children are
// centred at 0.5 and 2. Returns the height at which the parent's horizontal line must meet this
// node.
double PolyNode::Draw(std::ostream& os, double scaleX, double scaleY, int withProbs,
                      int withSpeciesNames, int withInternalLabels) {
  if (IsLeaf()) Fatal("error in PolyNode::Draw : called on leaf node\n");
  os << "\\linethickness{" << 0.5 << "mm}\n";
  std::vector<PolyNode*> children = ChildrenOf(this);
  for (size_t k = 0; k < children.size(); k++) {
    PolyNode* c = children[k];
    c->X = X + c->branchLength * scaleX;
    if (k == 0)
      c->Y = Y - 0.5 * (size - c->size) * scaleY;
    else
      c->Y = children[k - 1]->Y + 0.5 * (c->size + children[k - 1]->size) * scaleY;
    if (!c->IsLeaf()) {
      c->Y2 = c->Draw(os, scaleX, scaleY, withProbs, withSpeciesNames, withInternalLabels);
      continue;
    }
    c->Y2 = c->Y;
    os << "\\put(" << Coordinate(c->X) << "," << Coordinate(c->Y) << "){";
    if (withSpeciesNames)
      os << TexEscaped(c->name);
    else
      os << c->label;
    os << (k == 0 ? " }\n" : "}\n");
  }
  PolyNode* first = children.front();
  PolyNode* last = children.back();
  // Y2 is the middle of the vertical line, which can differ from the band centre Y: children
  // joined at 0.5 and 2 give 1.25, where Y was 1.
  Y2 = 0.5 * (first->Y2 + last->Y2);
  os << "\\put(" << Coordinate(X) << "," << Coordinate(first->Y2) << "){\\line(0,1){"
     << Coordinate(last->Y2 - first->Y2) << "}}\n";
  os << "\\put(" << Coordinate(X) << "," << Coordinate(first->Y2 + last->Y2) * 0.5 << "){";
  // Supports take precedence over internal labels when both are asked for, and the root gets none.
  if (withProbs) {
    if (!IsRoot()) os << Coordinate(mProb);
  } else if (withInternalLabels) {
    os << label;
  }
  os << "}\n";
  for (PolyNode* c : children)
    os << "\\put(" << Coordinate(X) << "," << Coordinate(c->Y2) << "){\\line(1,0){" << Coordinate(c->X - X)
       << "}}\n";
  return Y2;
}

// Overwrites the branch lengths stored in the tree, so the old ones are lost to later callers.
void Tree::SetFormalBranchLengths(double scale) {
  mRoot->SetFormalBranchLengths(scale, mRoot->GetIntDepth() + 1);
}

void Tree::ToLatex(std::ostream& os, double sizeX, double sizeY, int withLengths, int withProbs,
                   int withSpeciesNames, int withInternalLabels) {
  // Must come before the depth is computed, because scaleX depends on it.
  if (!withLengths) SetFormalBranchLengths(1);
  mRoot->ComputeSizeAndDepth();
  double scaleX = sizeX / mRoot->depth;
  // Leaves are separated by size - 1 gaps: three leaves on a height of 2 lie at 0, 1 and 2. A tree
  // of one leaf is refused by Draw.
  double scaleY = sizeY / (mRoot->size - 1);
  mRoot->X = 0;
  mRoot->Y = sizeY / 2;
  os << "\\setlength{\\unitlength}{0.6cm}\n";
  os << "\\begin{picture}(" << sizeX << "," << sizeY << ")\n";
  os << "\n";
  mRoot->Draw(os, scaleX, scaleY, withProbs, withSpeciesNames, withInternalLabels);
  os << "\n";
  os << "\\end{picture}\n";
}

void Tree::ToPS(std::string target, double sizeX, double sizeY, int withLengths, int withProbs,
                int withSpeciesNames, int withInternalLabels) {
  const std::unique_ptr<files::DurableFile> document = BeginLatexDocument(target);
  std::ostream& os = document->Stream();
  os << "\\begin{document}\n";
  ToLatex(os, sizeX, sizeY, withLengths, withProbs, withSpeciesNames, withInternalLabels);
  os << "\\end{document}\n";
  // The document is ended before MakePostScript is called on the same target.
  EndLatexDocument(*document);
  MakePostScript(target);
}

void TreeList::ToPS(std::string target, int every, double sizeX, double sizeY, int withLengths,
                    int withProbs, int withSpeciesNames, int withInternalLabels) {
  // A step of 0 would never end the loop below. With 5 trees and every = 2, trees 0, 2 and 4 are
  // drawn, one to a page.
  if (every < 1) Fatal("error in TreeList::ToPS : every should be at least 1\n");
  const std::unique_ptr<files::DurableFile> document = BeginLatexDocument(target);
  std::ostream& os = document->Stream();
  os << "\\begin{document}\n";
  for (int i = 0; i < mSize; i += every) {
    os << "\\noindent\n";
    os << "tree " << i << "\n";
    os << "\\\\\n";
    PresentTree(i)->ToLatex(os, sizeX, sizeY, withLengths, withProbs, withSpeciesNames,
                        withInternalLabels);
    os << "\\newpage\n\n";
  }
  os << "\\end{document}\n";
  EndLatexDocument(*document);
  MakePostScript(target);
}
