#ifndef SAFE_FILES_H
#define SAFE_FILES_H

// Names and files that the programs take from the user: chain-name checks and
// identity of files through links (DurableFile writes the files).

#include <string>

namespace files {

// A chain name is non-empty, does not begin with "-", and holds no "/", no white
// space and no control character.
bool IsValidChainName(const std::string& name);
// Ends the process with status 1 and "ERROR: invalid chain name: <name>" otherwise.
void RequireValidChainName(const std::string& name);

// True when both names lead (through symbolic links) to one existing file.
bool SameFile(const std::string& a, const std::string& b);
// True when the two names are equal, or lead to one existing file: an output
// that does not exist yet is still caught when it is spelt like an input.
bool NamesOneFile(const std::string& a, const std::string& b);
// True when the name exists and is not a regular file (a directory, FIFO, device...).
bool ExistsButNotRegular(const std::string& path);

}  // namespace files

#endif
