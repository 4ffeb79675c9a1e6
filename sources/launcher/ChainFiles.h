#ifndef CHAIN_FILES_H
#define CHAIN_FILES_H

// What the launcher does to files and programs itself, without a shell: name
// checks, atomic rewrites, checked copies, cleaning, the stop flag, the chain
// lock, the batch script and starting programs with an argument vector.

#include <string>
#include <vector>

// A chain name is non-empty, does not begin with "-", and holds no "/", no white
// space and no control character.
bool IsValidChainName(const std::string& name);
// Ends the process with status 1 and "ERROR: invalid chain name: <name>" otherwise.
void RequireValidChainName(const std::string& name);
// A data-file name written into an init file holds no white space or control character.
void RequireValidDataFileName(const std::string& name);

// Writes the whole content to a temporary file beside `path` and renames it over
// `path`, so a reader sees the old file or the new one, never a part. An existing
// file keeps its permissions; one that is not a regular file is refused. Returns
// false (and leaves `path` as it was) on failure.
bool WriteFileAtomically(const std::string& path, const std::string& content);
// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content);
// Copies `from` to `to` (replacing it) and reads the copy back to compare.
bool CopyFileChecked(const std::string& from, const std::string& to);

// What a name leads to, symbolic links followed.
enum class FileKind { Absent, Regular, Special };
FileKind KindOfFile(const std::string& path);
// True when the two names lead to one file (by name, or by device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The files of a chain that the launcher, brevold and the runner write: the init
// file, the stop flag, the lock, the batch script, the parameter and sample files.
std::vector<std::string> ChainOwnFiles(const std::string& chain);
// Ends the run when one of them exists but is not a regular file (a pipe, a device,
// a directory): reading it could block, and replacing it would remove what the
// launcher did not create.
void RequireRegularChainFiles(const std::string& chain);

// Reads a regular file without blocking on anything else.
enum class ReadOutcome { Read, Absent, Failed };
ReadOutcome ReadRegularFile(const std::string& path, std::string& content);

// Removes the chain's monitoring files from the current directory: the regular
// files "mon_<chain>" and "mon_<chain>.<anything>", and "COV_<chain>.<anything>"
// (what the summary program writes), the chain name compared literally; files of
// another existing chain whose name begins with "<chain>." are left alone.
// Returns "" or what could not be listed or removed.
std::string RemoveMonitoringFiles(const std::string& chain);
// Replaces the content of "<chain>.run" by "0\n", a stop request.
bool WriteStopFlag(const std::string& chain);
// Replaces it by the running flag "1\t\n", as the runner writes it. The launcher
// raises the flag before it starts the runner, so that a stop written at any
// moment after the launch is a 0 that the runner finds and never overwrites.
bool WriteRunningFlag(const std::string& chain);
// True while another process holds the flock on "<chain>.lock", and when the lock
// exists but cannot be opened (the chain may be running).
bool ChainLockHeld(const std::string& chain);
// Removes the regular files among `files` while holding the flock on "<chain>.lock"
// itself; removes nothing and returns false when another process holds it.
bool RemoveUnlessLocked(const std::string& chain, const std::vector<std::string>& files);

// One word that sh takes literally: unchanged when it is made only of letters,
// digits and "/._-+,:", otherwise in single quotes ('' for the empty word).
std::string ShellWord(const std::string& word);
// The one line of the batch script "q-<chain>".
std::string BatchScriptLine(const std::string& programDir, const std::string& expPath, const std::string& chain);
// The whole batch script "q-<chain>": an interpreter line, which Slurm's qsub
// needs and Grid Engine and PBS read as a comment, then the runner's line.
std::string BatchScript(const std::string& programDir, const std::string& expPath, const std::string& chain);

// Starts `program` with the argument words and waits for it; with `searchPath` a
// name without "/" is looked up on PATH. Returns its exit status, 128 + signal number
// when a signal ended it, or -1 when it could not be started (`error` says why).
int RunAndWait(const std::string& program, const std::vector<std::string>& args, std::string& error,
               bool searchPath = false);
// Starts `program`, looked up on PATH, with the argument words and does not wait.
bool StartInBackground(const std::string& program, const std::vector<std::string>& args, std::string& error);

#endif
