#ifndef REPLACE_FILE_H
#define REPLACE_FILE_H

// Safe replacement of a user's output file (converted alignments, logos, logs), on
// top of the shared temporary-file commit of SafeFiles. Uses the standard library
// and POSIX only (with SafeFiles and Fatal), so that the programs standing outside
// the core library can build it too.

#include <string>

// Writes `content` to a new temporary file in the target's directory and renames
// it over the target only once the whole content is written: a failed write
// leaves the old target as it was, and a reader never sees half a file. Through
// a symbolic link the linked file is replaced and the link kept; an existing
// target keeps its permissions. A target that exists but is not a regular file
// (a device, a pipe, a directory) is refused and left alone. Nothing but the
// temporary file is ever removed. Returns "" on success, otherwise why it failed.
std::string ReplaceFileContent(const std::string& target, const std::string& content);

// True when the two names are equal, or lead to one existing file once symbolic
// links are followed: an output that does not exist yet is still caught when it
// is spelt like an input.
bool NamesOneFile(const std::string& a, const std::string& b);

#endif
