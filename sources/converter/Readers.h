#ifndef READERS_H
#define READERS_H

#include <string>

// The three alignment readers. Each fills the alignment globals of ConverterData.h from the
// named file and returns true, or writes what it found wrong on standard error and returns
// false; the caller then ends the run with the reader's failure line.
// Characters are stored as they stand in the file: no case change, no alphabet check.
bool readFasta(const std::string& fileName);
bool readPhylip(const std::string& fileName);
bool readNexus(const std::string& fileName);

#endif
