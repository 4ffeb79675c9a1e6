#ifndef READERCOMMON_H
#define READERCOMMON_H

#include <fstream>
#include <string>
#include <vector>

// Opens an input alignment; false when it cannot be opened or is a directory.
bool openAlignmentFile(const std::string& fileName, std::ifstream& in);

// Makes the rows and names the alignment of the run; every row must already hold nbSite
// cells.
void storeAlignment(std::vector<std::string>& names, std::vector<std::string>& rows, int nbSite);

#endif
