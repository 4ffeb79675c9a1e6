#ifndef WRITERS_H
#define WRITERS_H

#include <string>
#include <vector>

// The written part of the alignment: the sites of the range [-b, -e) that no active filter
// flags, and the sequences spstart, spstart + speach, ... in their order.
std::vector<int> writtenSites();
std::vector<int> writtenSequences();

// The three writers create (or empty) the output file; when no site is written they leave
// it empty. A file that cannot be written ends the run with a message.
void writeNexus(const std::string& outputName);
void writeFasta(const std::string& outputName);
void writePhylip(const std::string& outputName);

#endif
