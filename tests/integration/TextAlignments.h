#ifndef INTEGRATION_TEXT_ALIGNMENTS_H
#define INTEGRATION_TEXT_ALIGNMENTS_H

// Alignments as the tests read them from text, independently of the suite's
// readers: rows of characters by taxon name.

#include <string>
#include <vector>

class MCParameters;

struct TextAlignment {
  std::string datatype;  // Nexus only
  int ntax = 0;          // Nexus header
  int nchar = 0;
  std::vector<std::string> names;
  std::vector<std::string> rows;
};

// A sequential Nexus matrix: the header's sizes and datatype, then one
// "name cells" line per taxon after the "Matrix" line, up to ";".
TextAlignment ParseNexusText(const std::string& text);

// Fasta: ">name" lines, each followed by any number of sequence lines.
TextAlignment ParseFastaText(const std::string& text);

// The alignment the run parameters hold, as letters of their alphabet and "-"
// for a missing cell.
TextAlignment RowsOf(const MCParameters& param);

#endif
