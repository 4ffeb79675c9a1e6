#ifndef MAPPINGFORMS_H
#define MAPPINGFORMS_H

// The forms of a substitution history and the one table that maps a state's
// settings to them. Everything that picks a history form reads it: drawing and
// scoring the store's history, its density buffers, the breakpoint moves in
// mapped mode, the ancestral-sequence program. The first row that applies wins.

class Quorvane;

enum class MappingForm {
  Matrix,     // each breakpoint's own matrix, drawn by rejection
  ZipCATBP,   // CAT x BP on each site's compressed alphabet, by uniformisation
  PoissonBP,  // the Poisson process with breakpoints, by rejection
  Poisson     // the same process on a state without a breakpoint model
};

struct MappingFormRow {
  static constexpr int Any = -1;
  int matrixBP;         // the state's IsInitMatrixBP: Yes, No or Any
  int modeFastCompute;  // Yes, No or Any
  int bpModel;          // Yes, No or Any
  MappingForm form;
  bool areaTerms;   // the density is kept per breakpoint area (area updates,
                    // breakpoint moves in mapped mode)
  bool areaCounts;  // and so are the events into each state (FULLmappSubCount)
  const char* name;
};

extern const MappingFormRow kMappingForms[4];

const MappingFormRow& MappingFormRowOf(const Quorvane& q);
inline MappingForm MappingFormOf(const Quorvane& q) { return MappingFormRowOf(q).form; }

#endif
