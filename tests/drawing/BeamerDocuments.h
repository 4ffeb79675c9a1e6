#ifndef TESTS_DRAWING_BEAMER_DOCUMENTS_H
#define TESTS_DRAWING_BEAMER_DOCUMENTS_H

// The whole-tree beamer document as the drawing tests write it.

#include <string>

#include "Quorvane.h"

// Writes the document at `path` frame by frame: its beginning, the labelled
// breakpoint tree, the labelled node tree, the compositions propagated on the
// breakpoint tree and at every breakpoint, and its end.
inline void WriteAllBeamerDocument(Quorvane& q, const std::string& path) {
  q.beginALLbeamerBPtree(path);
  q.addALLlabeledBeamerBPtree(path);
  q.addALLlabeledBeamerNODEtree(path);
  q.addALLpropagateBeamerBPtree(path);
  q.addALLpropagateALLBPBeamerBPtree(path);
  q.endALLbeamerBPtree(path);
}

#endif
