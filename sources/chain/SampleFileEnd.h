#ifndef SAMPLE_FILE_END_H
#define SAMPLE_FILE_END_H

// Where the counted samples of a chain end, and cutting back what lies after
// them. A save appends the sample first and rewrites the parameter record
// after it, so a process killed between the two leaves <chain>.chain holding
// one record (or a part of one) more than HowManySaved counts, and the
// thermodynamic trace one line more. The parameter record does not hold the
// length of the sample file: it is found by reading the HowManySaved counted
// records, each of which must read back whole, and taking the position
// reached (with the 0xFF close marker that follows each record).

#include <string>

class MCParameters;

// Byte length of <chain>.chain up to and including the marker after the
// `count`-th record. A counted record that is missing, truncated or
// unreadable ends the process (status 1) with a message naming the file.
long long CountedSamplesEnd(MCParameters& param, const std::string& sampleFile, int count);

// Byte length of a trace file up to the end of its `count`-th line; with
// `lineStartsWithTab` each line after the first begins with a TAB written by
// the save before, which belongs to the kept part. -1 when the file holds
// fewer than `count` lines.
long long CountedLinesEnd(const std::string& bytes, int count, bool lineStartsWithTab);

// Cuts <chain>.chain, and in a model-switch mode <chain>.thermo, back to the
// HowManySaved samples of the parameter record, saying on standard output
// what was cut.
void CutBackToCount(MCParameters& param, const std::string& chainName);

#endif
