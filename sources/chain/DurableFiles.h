#ifndef DURABLE_FILES_H
#define DURABLE_FILES_H

// Writes of the chain files that a crash cannot leave half done. A failure
// ends the process through Fatal (status 1) with a message naming the file,
// before the caller counts what it was writing.

#include <functional>
#include <string>

// The name of the temporary file beside `path` that a rewrite goes through.
// Only the process holding the chain's lock writes it, so the name is fixed
// and a copy left by a killed process is simply written over.
std::string TemporaryBeside(const std::string& path);

// Lets `write` fill the temporary file beside `path` (it must leave the file
// closed and report failure by returning false), flushes it to disk and
// renames it over `path`: a reader sees the old content or the new, never a
// part, and a crash never destroys the last good copy.
void RewriteAtomically(const std::string& path,
                       const std::function<bool(const std::string&)>& write);

// The first half of a rewrite, for a caller that commits several files
// together (files::CommitTempFile flushes and renames each): lets `write` fill
// `temporary`. False (with the temporary removed) when anything failed.
bool WriteTemporary(const std::string& temporary,
                    const std::function<bool(const std::string&)>& write);

// Writer of a whole content, for the two functions above.
std::function<bool(const std::string&)> ContentWriter(const std::string& content);

// The same with the whole content given.
void RewriteTextAtomically(const std::string& path, const std::string& content);

// Lets `append` add to the end of `path` (it must leave the file closed and
// return false on failure). On failure the file is cut back to its former
// length; on success it is flushed to disk.
void AppendChecked(const std::string& path, const std::function<bool()>& append);

// Size of a file in bytes; -1 when it does not exist.
long long FileSize(const std::string& path);

// Cuts `path` to `length` bytes and flushes it.
void CutFile(const std::string& path, long long length);

// Flushes a file (or, after a rename, its directory) to disk; SyncFile
// reports failure, FlushToDisk ends the process on it.
bool SyncFile(const std::string& path);
void FlushToDisk(const std::string& path);
std::string DirectoryOf(const std::string& path);

// Whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& content);

#endif
