#ifndef SAFE_FILES_H
#define SAFE_FILES_H

// Names and files that the programs take from the user or must never lose:
// chain-name checks, writes that replace a file only once the new one is whole,
// and identity of files through links.

#include <string>

namespace files {

// A chain name is non-empty, does not begin with "-", and holds no "/", no white
// space and no control character.
bool IsValidChainName(const std::string& name);
// Ends the process with status 1 and "ERROR: invalid chain name: <name>" otherwise.
void RequireValidChainName(const std::string& name);

// Creates an empty file with a fresh name beside `path` (same directory, so a
// rename over `path` is atomic) and returns its name; "" on failure.
std::string MakeTempFileBeside(const std::string& path);
// Flushes `temporary` to disk and renames it over `target`; on failure removes
// `temporary`, leaves `target` as it was and returns false. An existing target
// keeps its permissions.
bool CommitTempFile(const std::string& temporary, const std::string& target);
// Writes the whole content through a temporary file and CommitTempFile.
bool WriteFileAtomically(const std::string& path, const std::string& content);

// True when both names lead (through symbolic links) to one existing file.
bool SameFile(const std::string& a, const std::string& b);
// True when the name exists and is not a regular file (a directory, FIFO, device...).
bool ExistsButNotRegular(const std::string& path);

}  // namespace files

#endif
