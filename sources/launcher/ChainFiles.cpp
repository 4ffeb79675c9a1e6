/*
 * Keeps a chain's files consistent while other processes may be using them, and starts programs
 * from argument vectors. Rewrites go through WriteFileAtomically, which turns special files away
 * first; the flags and the checked copy build on it. KindOfFile decides what may be replaced or
 * removed, and the flock on the chain's lock file decides whether removal may begin. Files named
 * after a chain are relative names, so the current directory must be the chain's.
 */
#include "ChainFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "DurableFile.h"
#include "Fatal.h"
#include "SafeFiles.h"

extern char** environ;

namespace {

bool hasBlankOrControl(const std::string& name) {
  // Unsigned, because bytes above 0x7f could be negative as plain char and would then count as
  // control characters; UTF-8 names pass.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == ' ') return true;
  }
  return false;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Closes a file descriptor when it goes out of scope.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The pointers lead into `program` and `args`, which must stay alive and unchanged while the
// vector is in use. The closing null marks the end of the list for the spawn call.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

bool IsValidChainName(const std::string& name) { return files::IsValidChainName(name); }

void RequireValidChainName(const std::string& name) { files::RequireValidChainName(name); }

void RequireValidDataFileName(const std::string& name) {
  if (name.empty() || hasBlankOrControl(name)) Fatal("ERROR: invalid data file name: " + name + "\n");
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  // An absent path passes, so this also creates files.
  if (KindOfFile(path) == FileKind::Special) return false;
  return files::WriteFileAtomically(path, content);
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // An empty file sets failbit on `buffer`, not on `in`, so it still reads as a success with empty
  // content.
  if (in.bad()) return false;
  content = buffer.str();
  return true;
}

bool CopyFileChecked(const std::string& from, const std::string& to) {
  std::string original, copy;
  if (!ReadWholeFile(from, original)) return false;
  if (!WriteFileAtomically(to, original)) return false;
  // False here comes after the replacement: `to` may already hold new content.
  return ReadWholeFile(to, copy) && copy == original;
}

FileKind KindOfFile(const std::string& path) {
  struct stat st;
  // Only a missing name or path component means Absent. Any other error, such as a denied
  // directory, gives Special, so callers refuse what they cannot examine. A dangling link is
  // Absent, since stat follows it.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileKind::Absent : FileKind::Special;
  return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Special;
}

// Equal names match even when no such file exists.
bool SameFile(const std::string& a, const std::string& b) { return a == b || files::SameFile(a, b); }

std::vector<std::string> ChainOwnFiles(const std::string& chain) {
  return {"init_" + chain, chain + ".run", chain + ".lock", "q-" + chain, chain + ".param", chain + ".chain"};
}

void RequireRegularChainFiles(const std::string& chain) {
  for (const std::string& file : ChainOwnFiles(chain)) {
    if (KindOfFile(file) == FileKind::Special) {
      Fatal("ERROR in dravel: " + file + " is not a regular file; chain " + chain + " is left alone\n");
    }
  }
}

ReadOutcome ReadRegularFile(const std::string& path, std::string& content) {
  // Opened without blocking (a pipe would wait for a writer), then checked.
  FdCloser file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return errno == ENOENT ? ReadOutcome::Absent : ReadOutcome::Failed;
  struct stat st;
  // Checks the open descriptor, not the name, so the file examined is the one read even if the
  // name is replaced meanwhile.
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadOutcome::Failed;
  content.clear();
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadOutcome::Failed;
    if (n == 0) return ReadOutcome::Read;
    content.append(buffer, static_cast<size_t>(n));
  }
}

namespace {

// The names of the chains whose files are in the listing ("<x>.param", "<x>.chain",
// "<x>.run", "init_<x>").
std::vector<std::string> chainsIn(const std::vector<std::string>& names) {
  // A chain is listed once for each matching file; the duplicates do no harm, as the caller only
  // looks for a match.
  std::vector<std::string> chains;
  for (const std::string& name : names) {
    if (startsWith(name, "init_") && name.size() > 5) chains.push_back(name.substr(5));
    for (const std::string suffix : {".param", ".chain", ".run"}) {
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        chains.push_back(name.substr(0, name.size() - suffix.size()));
      }
    }
  }
  return chains;
}

bool monitoringFileOf(const std::string& name, const std::string& chain) {
  // The 5 counts "COV_" and the dot, so something must follow the dot: for chain "a", "COV_a.x"
  // matches and "COV_a." does not.
  return name == "mon_" + chain || startsWith(name, "mon_" + chain + ".") ||
         (startsWith(name, "COV_" + chain + ".") && name.size() > chain.size() + 5);
}

}  // namespace

std::string RemoveMonitoringFiles(const std::string& chain) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
  if (!dir) return std::string("cannot list the current directory: ") + std::strerror(errno);
  // All names are gathered first, so nothing is removed while the directory is being read.
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart.
  errno = 0;
  while (struct dirent* entry = ::readdir(dir.get())) names.push_back(entry->d_name);
  if (errno != 0) return std::string("cannot list the current directory: ") + std::strerror(errno);
  // A chain named "<chain>.<more>" has monitoring files that look like this chain's.
  std::vector<std::string> longer;
  // For chain "a", a file "a.b.param" puts "a.b" in `longer`, so "mon_a.b.1" is kept while
  // "mon_a.c" goes.
  for (const std::string& other : chainsIn(names)) {
    if (startsWith(other, chain + ".")) longer.push_back(other);
  }
  std::string failures;
  for (const std::string& name : names) {
    if (!monitoringFileOf(name, chain)) continue;
    bool another = false;
    for (const std::string& other : longer) another = another || monitoringFileOf(name, other);
    if (another) continue;
    struct stat st;
    // lstat does not follow links, so a symbolic link is left in place.
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(name.c_str()) != 0) failures += "cannot remove " + name + ": " + std::strerror(errno) + "\n";
  }
  return failures;
}

bool WriteStopFlag(const std::string& chain) {
  return WriteFileAtomically(chain + ".run", "0\n");
}

bool WriteRunningFlag(const std::string& chain) {
  return WriteFileAtomically(chain + ".run", "1\t\n");
}

bool ChainLockHeld(const std::string& chain) {
  // Opened without O_CREAT, so probing never creates a lock file.
  FdCloser lock{::open((chain + ".lock").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  // A lock that exists but cannot be opened may be held: the chain counts as running.
  if (lock.fd < 0) return errno != ENOENT;
  // A shared probe conflicts with the runner's exclusive lock and is dropped at once.
  if (::flock(lock.fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(lock.fd, LOCK_UN);
    return false;
  }
  // Any failure of the probe counts as held, the cautious answer.
  return true;
}

bool RemoveUnlessLocked(const std::string& chain, const std::vector<std::string>& files) {
  FdCloser lock{::open((chain + ".lock").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  // With no lock file there is nothing to hold, and the removal goes ahead.
  if (lock.fd < 0 && errno != ENOENT) return false;
  // Held while the files go, so that no runner or brevold takes the chain meanwhile.
  if (lock.fd >= 0 && ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) return false;
  for (const std::string& file : files) {
    if (KindOfFile(file) == FileKind::Regular) std::remove(file.c_str());
  }
  // The lock is released when `lock` closes its descriptor on return.
  return true;
}

std::string ShellWord(const std::string& word) {
  static const std::string safe =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:";
  // An empty word must be quoted, or sh would drop the argument.
  if (!word.empty() && word.find_first_not_of(safe) == std::string::npos) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string BatchScriptLine(const std::string& programDir, const std::string& expPath, const std::string& chain) {
  // `programDir` is joined as it stands and must bring its own final slash, while `expPath` gets
  // one here: "/opt/", "/data" and "c1" give "/opt/quorvane /data/ c1".
  return ShellWord(programDir + "quorvane") + " " + ShellWord(expPath + "/") + " " + ShellWord(chain) + "\n";
}

std::string BatchScript(const std::string& programDir, const std::string& expPath, const std::string& chain) {
  return "#!/bin/sh\n" + BatchScriptLine(programDir, expPath, chain);
}

int RunAndWait(const std::string& program, const std::vector<std::string>& args, std::string& error,
               bool searchPath) {
  std::vector<char*> argv = argumentVector(program, args);
  pid_t pid = 0;
  int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                      : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // The spawn calls return the error number instead of setting errno.
  if (rc != 0) {
    error = std::strerror(rc);
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal caught by the launcher interrupts the wait, which is then resumed.
    if (errno != EINTR) {
      error = std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Signal 9 gives 137, which a program exiting with status 137 would give as well.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool StartInBackground(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  std::vector<char*> argv = argumentVector(program, args);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    error = std::strerror(rc);
    return false;
  }
  // True says only that the program was started; how it ends is not reported.
  return true;
}
