#ifndef CHAIN_FILE_WRITES_H
#define CHAIN_FILE_WRITES_H

// Writes of the chain files that a crash cannot leave half done. A failure
// ends the process through Fatal (status 1) with a message naming the file,
// before the caller counts what it was writing.

#include <functional>
#include <streambuf>
#include <string>

// Lets `write` fill a fresh file (through the buffer it is given; it returns
// false when something failed) and puts it in place of `path` through
// files::DurableFile: a reader sees the old content or the new, never a part,
// and a crash never destroys the last good copy.
void RewriteAtomically(const std::string& path, const std::function<bool(std::streambuf*)>& write);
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

// Flushes a file to disk; the process ends when it cannot.
void FlushToDisk(const std::string& path);

// Whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& content);

#endif
