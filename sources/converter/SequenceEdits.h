#ifndef SEQUENCEEDITS_H
#define SEQUENCEEDITS_H

#include <string>

// Edits of the alignment globals, run between reading and writing. Each ends the run with a
// message when its list does not fit the alignment.

// Puts the sequences in the order of the names in `listFile`; the list must name every
// sequence exactly once.
void permutsequence(const std::string& listFile);

// Renames the sequences by the (old name, new name) pairs of `listFile`, in order; a later
// pair sees the names given by earlier ones.
void getRenamedList(const std::string& listFile);

// Keeps A, C, G, T, U and "-", upper-cases a, c, g, t, u and turns anything else into "-".
void checkDNA_RNA_Character();

// Turns every nucleotide into R (A, G) or Y (anything else); gaps stay.
void RYrecoding();

#endif
