#ifndef DURABLE_FILE_H
#define DURABLE_FILE_H

// The one way a program replaces a whole file (an output, or a chain file that
// is rewritten): the new content goes to a fresh temporary file created
// exclusively in the target's directory, every write is checked, the file is
// flushed to disk and renamed over the target, and the directory is flushed.
// A reader sees the old content or the new, never a part; a failure at any
// step removes the temporary and leaves the target as it was.
//
// A target that exists and is not a regular file (a symbolic link, a FIFO, a
// device, a directory) is refused without being opened, and so is a target
// that is the same file (device and inode) as one of the program's inputs.
// Uses the standard library and POSIX only, so that the programs standing
// outside the core library can build it too.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace files {

// Why `target` may not be replaced ("" when it may): it exists and is not a
// regular file, or it is one of `inputs` (through any link).
std::string WhyNotReplaceable(const std::string& target, const std::vector<std::string>& inputs);

class DurableFile {
 public:
  // Checks the target and creates the temporary. When either fails, Problem()
  // says why; writes then go nowhere and Commit() fails.
  explicit DurableFile(std::string target, const std::vector<std::string>& inputs = {});
  // Removes the temporary unless it was committed.
  ~DurableFile();

  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  const std::string& Target() const { return target_; }
  // The stream to write the content to, and its buffer (for the streams of
  // the chain files).
  std::ostream& Stream() { return stream_; }
  std::streambuf* Buffer();

  // Flushes, checks that every write reached the temporary, syncs it, gives
  // it the old target's permissions (or what the umask allows), renames it
  // over the target and syncs the directory. False (and Problem() set, the
  // temporary removed) on any failure.
  bool Commit();
  // Removes the temporary; the target stays as it was.
  void Discard();
  // "" while nothing went wrong; otherwise why (the file name not repeated).
  const std::string& Problem() const { return problem_; }

 private:
  class FdBuffer;
  bool Fail(const std::string& why);

  std::string target_;
  std::string temporary_;
  std::unique_ptr<FdBuffer> buffer_;
  std::ostream stream_;
  std::string problem_;
};

// Writes the whole content through a DurableFile: "" on success, otherwise why.
std::string ReplaceWhole(const std::string& target, const std::string& content,
                         const std::vector<std::string>& inputs = {});
bool WriteFileAtomically(const std::string& target, const std::string& content);
// A program's output file, or the end of the process (status 1) with "ERROR:
// cannot create <target>: <why>"; CommitOutput puts it in place or ends the
// process with "ERROR: cannot write <target>: <why>", the target as it was.
// Outputs written while the inputs are read are committed at the end, so a
// damaged input met half way leaves every earlier output as it was.
std::unique_ptr<DurableFile> OpenOutput(const std::string& target, const std::vector<std::string>& inputs);
void CommitOutput(DurableFile& file);
// Both for a whole content.
void WriteOutputFile(const std::string& target, const std::string& content,
                     const std::vector<std::string>& inputs);
// The files of the chains named (parameter record, samples) and the names
// themselves, which may be trace lists: what an analysis program reads.
std::vector<std::string> ChainInputs(const std::vector<std::string>& chains);

// Removes the temporaries of `target` that killed processes left behind (the
// regular files named like one). Only for a caller that alone writes the
// target, such as the holder of a chain's lock.
void RemoveLeftTemporaries(const std::string& target);

// Flushes a directory (after a rename in it) to disk; a file system that cannot
// sync a directory counts as done.
bool SyncDirectory(const std::string& directory);
std::string DirectoryOf(const std::string& path);

}  // namespace files

#endif
