// Further beamer drawings of the model tree, kept as operations of the state
// for whoever wants to look at a tree: node labels, breakpoint labels, the
// breakpoint in force on each branch, and nucleotide logos of the breakpoint
// compositions. They draw the tree with the stems and bars of the mapping
// document (root at the bottom) and put small framed labels on it.

#include <cmath>
#include <functional>
#include <iostream>
#include <string>

#include "MCParameters.h"
#include "Quorvane.h"
#include "TexText.h"
#include "mystream.h"

namespace {

const double kLift = 10.0 * 21 / 2;  // subtracted from every vertical position

struct Geometry {
  double leafSpacing;
  double scaleH;
  double box;
};

// Where a labeller is called: the stem of a record.
struct Stem {
  double x;
  double y0;  // root-side end
  double e;   // length in picture units
};

void PutBox(otstream& os, double x, double y, double box, int label) {
  os << "\\put(" << x << "," << y << "){\\framebox(" << box << "," << box << "){\\tiny{" << label
     << "}}}\n";
}

// Box centred on the middle of a stem.
void PutStemBox(otstream& os, const Stem& s, double box, int label) {
  PutBox(os, s.x - box / 2, s.y0 + s.e / 2 - box / 2, box, label);
}

double ScaleFor(double height, double longest) { return longest > 0 ? height / longest : 0; }

// Stems and bars of the branch tree below `b`, labels from `label`; returns the
// leaves drawn so far and puts b's position in *xpos.
int DrawBranchTree(otstream& os, Branch* b, const Geometry& g, int leafCount, double start,
                   double* xpos, const std::function<void(Branch*, const Stem&)>& label) {
  const double e = *b->branchLenght * g.scaleH;
  const double y0 = start - kLift;
  double x = 0;
  if (b->leftB == nullptr) {
    x = g.leafSpacing * leafCount++;
  } else {
    double xl = 0, xr = 0;
    leafCount = DrawBranchTree(os, b->leftB, g, leafCount, start + e, &xl, label);
    leafCount = DrawBranchTree(os, b->rightB, g, leafCount, start + e, &xr, label);
    x = (xl + xr) / 2;
    os << "\\put(" << xl << "," << y0 + e << "){\\line(1,0){" << xr - xl << "}}\n";
  }
  os << "\\put(" << x << "," << y0 << "){\\line(0,1){" << e << "}}\n";
  label(b, Stem{x, y0, e});
  *xpos = x;
  return leafCount;
}

int DrawNodeTree(otstream& os, Node* n, const Geometry& g, int leafCount, double start,
                 double* xpos) {
  const double e = n->branchLength * g.scaleH;
  const double y0 = start - kLift;
  double x = 0;
  if (n->isLeaf()) {
    x = g.leafSpacing * leafCount++;
  } else {
    double xl = 0, xr = 0;
    leafCount = DrawNodeTree(os, n->left, g, leafCount, start + e, &xl);
    leafCount = DrawNodeTree(os, n->right, g, leafCount, start + e, &xr);
    x = (xl + xr) / 2;
    os << "\\put(" << xl << "," << y0 + e << "){\\line(1,0){" << xr - xl << "}}\n";
  }
  os << "\\put(" << x << "," << y0 << "){\\line(0,1){" << e << "}}\n";
  PutStemBox(os, Stem{x, y0, e}, g.box, n->label);
  *xpos = x;
  return leafCount;
}

double LongestNodePath(Node* n) {
  if (n->isLeaf()) return n->branchLength;
  return n->branchLength + std::fmax(LongestNodePath(n->left), LongestNodePath(n->right));
}

// One appended frame holding a picture of 29 by 21.
void AppendFrame(const std::string& outputName, const std::function<void(otstream&)>& draw) {
  WithTexDocument(outputName, true, [&](otstream& os) {
    os << '\n';
    os << "\\frame{\n";
    os << "\\begin{picture}(" << 29 << "," << 21 << ")\n";
    draw(os);
    os << "\\end{picture}\n";
    os << "}\n\n";
  });
}

}  // namespace

void Quorvane::drawONElabeledBeamerBPtree(std::string outputName) {
  WithTexDocument(outputName, false, [&](otstream& os) {
    os << "\\documentclass[slidetop,serif]{beamer}\n";
    os << "\\usepackage[latin1]{inputenc}\n";
    os << "\\begin{document}\n";
    os << "\\frame{\n";
    os << "\\begin{picture}(" << 29 << "," << 21 << ")\n";
    const Geometry g{6 * 1.1, ScaleFor(250, computeMaxLengthPath(branchRoot)), 6};
    double x = 0;
    DrawBranchTree(os, branchRoot, g, 0, -45, &x,
                   [&](Branch* b, const Stem& s) { PutStemBox(os, s, g.box, b->indexTipNode); });
    os << "\\end{picture}\n";
    os << "}\n\\end{document}\n";
  });
}

void Quorvane::drawONEbeamerLOGOtree(std::string outputName, int logo, int beforeroot, int nbbp) {
  WithTexDocument(outputName, false, [&](otstream& os) {
    os << "\\documentclass[slidetop,serif]{beamer}\n";
    os << "\\usepackage[latin1]{inputenc}\n";
    os << "\\usepackage{pstricks}\n";
    os << "\\usepackage{color}\n";
    os << "\\begin{document}\n";
    os << "\\frame{\n";
    // the picture commands and the logos share one unit, the centimetre
    os << "\\setlength{\\unitlength}{1cm}\n";
    os << "\\begin{pspicture}(" << 29 << "," << 21 << ")\n";
    const Geometry g{0.5 * 1.1, ScaleFor(7.5, computeMaxLengthPath(branchRoot)), 0.5};
    double x = 0;
    DrawBranchTree(os, branchRoot, g, 0, 117.5, &x, [&](Branch* b, const Stem& s) {
      PutStemBox(os, s, g.box, b->indexTipNode);
      for (int p = 1; p <= b->nbBP; p++) {
        BP* bp = b->branchBPs[p];
        const double y = s.y0 + bp->abscisse * s.e;
        if (nbbp) PutBox(os, s.x + g.box, y - g.box / 2, g.box, bp->indexBPall);
        if (logo) drawDNAlogo(bp->stationary.data(), &os, 0.04, 0.15, s.x - 3 * g.box, y);
      }
    });
    if (beforeroot && IsInitBPbeforeRoot == Yes && !BPbeforeRoot.empty())
      drawDNAlogo(BPbeforeRoot.data(), &os, 0.04, 0.15, x - 4 * g.box, 117.5 - kLift);
    os << "\\end{pspicture}\n";
    os << "\n}\n\\end{document}\n";
  });
}

void Quorvane::beginALLbeamerBPtree(std::string outputName) {
  WithTexDocument(outputName, false, [](otstream& os) {
    os << "\\documentclass[slidetop,serif]{beamer}\n";
    os << "\\usepackage[latin1]{inputenc}\n";
    os << "\\begin{document}\n\n";
  });
}

void Quorvane::addALLlabeledBeamerBPtree(std::string outputName) {
  AppendFrame(outputName, [&](otstream& os) {
    const Geometry g{12 * 1.1, ScaleFor(250, computeMaxLengthPath(branchRoot)), 6};
    double x = 0;
    DrawBranchTree(os, branchRoot, g, 0, -45, &x,
                   [&](Branch* b, const Stem& s) { PutStemBox(os, s, g.box, b->indexTipNode); });
  });
}

void Quorvane::addALLlabeledBeamerNODEtree(std::string outputName) {
  AppendFrame(outputName, [&](otstream& os) {
    const Geometry g{6 * 1.1, ScaleFor(250, LongestNodePath(root)), 6};
    double x = 0;
    DrawNodeTree(os, root, g, 0, -45, &x);
  });
}

void Quorvane::addALLpropagateBeamerBPtree(std::string outputName) {
  AppendFrame(outputName, [&](otstream& os) {
    const Geometry g{6 * 1.1, ScaleFor(250, computeMaxLengthPath(branchRoot)), 6};
    double x = 0;
    DrawBranchTree(os, branchRoot, g, 0, -45, &x, [&](Branch* b, const Stem& s) {
      if (b->leftB == nullptr) PutBox(os, s.x - g.box / 2, s.y0 + s.e, g.box, b->indexTipNode);
      if (b->branchBPs[0] != nullptr) PutStemBox(os, s, g.box, b->branchBPs[0]->indexBPall);
    });
  });
}

void Quorvane::addALLpropagateALLBPBeamerBPtree(std::string outputName) {
  AppendFrame(outputName, [&](otstream& os) {
    const Geometry g{6 * 1.1, ScaleFor(250, computeMaxLengthPath(branchRoot)), 6};
    double x = 0;
    DrawBranchTree(os, branchRoot, g, 0, -45, &x, [&](Branch* b, const Stem& s) {
      if (b->leftB == nullptr) PutBox(os, s.x - g.box / 2, s.y0 + s.e, g.box, b->indexTipNode);
      if (b->branchBPs[0] != nullptr) PutStemBox(os, s, g.box, b->branchBPs[0]->indexBPall);
      for (int p = 1; p <= b->nbBP; p++)
        PutBox(os, s.x + g.box / 2, s.y0 + b->branchBPs[p]->abscisse * s.e - g.box / 2, g.box,
               b->branchBPs[p]->indexBPall);
    });
  });
}

void Quorvane::drawDNAlogo(double* profile, otstream* texFile, double Xscale, double Yscale,
                           double Xpos, double Ypos) {
  if (Nstate != 4) {
    std::cerr << "ERROR: can not draw AA logos\n";
    return;
  }
  otstream& os = *texFile;
  os << "\\psline*[linecolor=blue](" << Xpos << "," << Ypos << ")(" << Xpos - 0.02 << "," << Ypos
     << ")(" << Xpos - 0.02 << "," << Ypos + 2.5 * Yscale << ")(" << Xpos << ","
     << Ypos + 2.5 * Yscale << ")\n";
  double sum = 0;
  for (int g = 0; g < 4; g++) {
    sum += profile[g];
    // a letter as tall as its frequency (the bar stands for 1), as wide as its
    // place; one too small to show is left out (a zero scale is singular)
    if (!(10 * Yscale * profile[g] >= 0.001)) continue;
    // the two scales form one argument, which PSTricks reads without separators
    os << "\\rput[b](" << Xpos + 3.1 * g * Xscale << "," << Ypos << ")"
       << "{\\psscalebox{" + CutDoubleText(12.5 * Xscale) + " " +
              CutDoubleText(10 * Yscale * profile[g]) + "}{"
       << (g == 0 || g == 3 ? "\\color{magenta}{" : "\\color{black}{");
    PutTexLetter(os, Alphabet[g]);
    os << "}}}\n";
  }
  if (std::fabs(sum - 1) > 1e-6) std::cerr << sum << "\n";
}
