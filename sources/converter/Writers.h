#ifndef WRITERS_H
#define WRITERS_H

#include <ostream>
#include <string>
#include <vector>

// The written part of the alignment: the sites of the range [-b, -e) that no active filter
// flags, and the sequences spstart, spstart + speach, ... in their order.
std::vector<int> writtenSites();
std::vector<int> writtenSequences();

// The three writers write the text of the output file; when no site is written the text
// is empty.
void writeNexus(std::ostream& out);
void writeFasta(std::ostream& out);
void writePhylip(std::ostream& out);

#endif
