// The mapping document: a beamer document with one frame per site, each frame
// the model tree (root at the bottom) with the observed leaf states, optionally
// the breakpoints and the drawn ancestral states, and every substitution event
// of one mapping as a coloured letter at its place on its branch.
//
// Everything goes through the text stream in its tab-separated form, so every
// piece but the first of an opening is preceded by a tab, and coordinates are
// cut to three decimals.

#include <algorithm>
#include <string>

#include "MCParameters.h"
#include "Quorvane.h"
#include "TexText.h"
#include "mystream.h"

namespace {

// Picture units of a frame.
const int kPictureWidth = 29;
const int kPictureHeight = 21;
const double kTreeHeight = 240;           // the longest root-to-leaf path
const double kRootStart = -30;
const double kLift = 10.0 * kPictureHeight / 2;  // subtracted from every vertical position
const double kLeafSpacing = 10 * 1.1;
const double kTickWidth = 0.75 * kLeafSpacing;
const double kStateOffset = 5.5;          // observed and ancestral letters, left of the stem
const double kEventOffset = 8.5;          // substitution letters, left of the stem
const double kLetterDrop = 5 * 0.05 / 2;  // events and breakpoint states are lowered by it
const double kGapSide = 0.1;              // centimetres
const double kCmPerUnitX = 28.5;
const double kCmPerUnitY = 28.4;

// Colour groups of the amino acids, by state index in "ACDEFGHIKLMNPQRSTVWY".
const char* AminoAcidColour(int state) {
  switch (state) {
    case 0: case 15: case 16: return "\\color{magenta}{";
    case 1: case 5: case 12: return "\\color{black}{";
    case 2: case 3: return "\\color{red}{";
    case 4: case 18: case 19: return "\\color{cyan}{";
    case 6: case 8: case 14: return "\\color{green}{";
    case 7: case 9: case 10: case 17: return "\\color{blue}{";
    case 11: case 13: return "\\color{orange}{";
    default: return "\\color{black}{";  // no class of its own: drawn in black
  }
}

}  // namespace

void Quorvane::drawFullMapping(std::string outputName, int** nbSub, int*** stateSub,
                               double*** abscSub, double** ancNode, double** ancBP, int mode) {
  beginALLlogoBeamertree(outputName);
  for (int site = 0; site < Nsite; site++)
    addALLlogoFullMappingBeamerBPtree(outputName, site, nbSub, stateSub, abscSub, ancNode, ancBP,
                                      mode);
  endALLbeamerBPtree(outputName);
}

void Quorvane::beginALLlogoBeamertree(std::string outputName) {
  WithTexDocument(outputName, false, [](otstream& os) {
    os << "\\documentclass[slidetop,serif]{beamer}\n";
    os << "\\usepackage[latin1]{inputenc}\n";
    os << "\\usepackage{pstricks}\n";
    os << "\\usepackage{color}\n";
    os << "\\begin{document}\n\n";
  });
}

void Quorvane::addALLlogoFullMappingBeamerBPtree(std::string outputName, int site, int** nbSub,
                                                 int*** stateSub, double*** abscSub,
                                                 double** ancNode, double** ancBP, int mode) {
  WithTexDocument(outputName, true, [&](otstream& os) {
    os << '\n';
    os << "\\frame{\n";
    os << "\\begin{picture}(" << kPictureWidth << "," << kPictureHeight << ")\n";
    const double longest = computeMaxLengthPath(branchRoot);
    // a tree without length is drawn flat rather than with infinite coordinates
    const double scaleH = longest > 0 ? kTreeHeight / longest : 0;
    double xpos = 0;
    allFullMappingLOGORecursion(&os, branchRoot, site, 0, kRootStart, scaleH, &xpos, nbSub,
                                stateSub, abscSub, ancNode, ancBP, mode);
    os << "\\end{picture}\n";
    os << "}\n\n";
  });
}

void Quorvane::endALLbeamerBPtree(std::string outputName) {
  WithTexDocument(outputName, true, [](otstream& os) { os << "\n\\end{document}\n"; });
}

double Quorvane::computeMaxLengthPath(Branch* branch) {
  const double own = *branch->branchLenght;
  if (branch->leftB == nullptr) return own;
  return own + std::max(computeMaxLengthPath(branch->leftB), computeMaxLengthPath(branch->rightB));
}

int Quorvane::allFullMappingLOGORecursion(otstream* texFile, Branch* branch, int site,
                                          int leafCount, double start, double scaleH,
                                          double* xpos, int** nbSub, int*** stateSub,
                                          double*** abscSub, double** ancNode, double** ancBP,
                                          int mode) {
  otstream& os = *texFile;
  const double e = *branch->branchLenght * scaleH;
  const double y0 = start - kLift;
  const int node = branch->indexTipNode;
  double x = 0;
  if (branch->leftB == nullptr) {
    x = kLeafSpacing * leafCount;
    leafCount++;
    os << "\\put(" << x << "," << y0 << "){\\line(0,1){" << e << "}}\n";
    const int observed = Data[node][site];
    if (observed == -1) {
      const double X = x / kCmPerUnitX - 0.05;
      const double Y = y0 / kCmPerUnitY + e / kCmPerUnitY;
      os << "\\psline*[linecolor=black](" << X << "," << Y << ")(" << X + kGapSide << "," << Y
         << ")(" << X + kGapSide << "," << Y + kGapSide << ")(" << X << "," << Y + kGapSide
         << ")\n";
    } else {
      drawSTATE(observed, texFile, 0, 0, x - kStateOffset, y0 + e);
    }
  } else {
    double xl = 0;
    double xr = 0;
    leafCount = allFullMappingLOGORecursion(texFile, branch->leftB, site, leafCount, start + e,
                                            scaleH, &xl, nbSub, stateSub, abscSub, ancNode, ancBP,
                                            mode);
    leafCount = allFullMappingLOGORecursion(texFile, branch->rightB, site, leafCount, start + e,
                                            scaleH, &xr, nbSub, stateSub, abscSub, ancNode, ancBP,
                                            mode);
    x = (xl + xr) / 2;
    os << "\\put(" << xl << "," << y0 + e << "){\\line(1,0){" << xr - xl << "}}\n";
    os << "\\put(" << x << "," << y0 << "){\\line(0,1){" << e << "}}\n";
  }
  if (mode > 0) {
    for (int p = 1; p <= branch->nbBP; p++) {
      BP* bp = branch->branchBPs[p];
      const double a = bp->abscisse * e;
      os << "\\put(" << x - kTickWidth / 2 << "," << y0 + a << "){\\line(1,0){" << kTickWidth
         << "}}\n";
      if (mode == 2)
        drawYellowSTATE(static_cast<int>(ancBP[bp->indexBPall - 1][site]), texFile, 0, 0,
                        x - kStateOffset, y0 - kLetterDrop + a);
      else if (mode == 3)
        // the logo is drawn in centimetres, like the gap squares
        drawDNAlogo(bp->stationary.data(), texFile, 0.04, 0.15, (x - kStateOffset) / kCmPerUnitX,
                    (y0 - kLetterDrop + a) / kCmPerUnitY);
    }
  }
  if (branch->leftB != nullptr && branch != branchRoot && mode == 2)
    drawYellowSTATE(static_cast<int>(ancNode[node][site]), texFile, 0, 0, x - kStateOffset,
                    y0 + e);
  for (int k = 0; k < nbSub[node][site]; k++)
    drawSTATE(stateSub[node][site][k], texFile, 0, 0, x - kEventOffset,
              y0 - kLetterDrop + abscSub[node][site][k] * scaleH);
  *xpos = x;
  return leafCount;
}

void Quorvane::drawSTATE(int state, otstream* texFile, double Xscale, double Yscale,
                         double Xpos, double Ypos) {
  otstream& os = *texFile;
  const bool known = state >= 0 && state < Nstate;
  os << "\\put(" << Xpos << "," << Ypos << "){\\scriptsize{";
  if (Nstate == 4)
    os << (state == 0 || state == 3 ? "\\color{magenta}{" : "\\color{black}{");
  else
    os << AminoAcidColour(state);
  // an unknown state (-1 in a buffer) is shown as "?" instead of reading outside the alphabet
  PutTexLetter(os, known ? Alphabet[state] : '?');
  os << "}}}\n";
}

void Quorvane::drawYellowSTATE(int state, otstream* texFile, double Xscale, double Yscale,
                               double Xpos, double Ypos) {
  otstream& os = *texFile;
  const bool known = state >= 0 && state < Nstate;
  os << "\\put(" << Xpos << "," << Ypos << "){\\scriptsize{\\color{yellow}{";
  PutTexLetter(os, known ? Alphabet[state] : '?');
  os << "}}}\n";
}
