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

#include "Fatal.h"

extern char** environ;

namespace {

bool hasBlankOrControl(const std::string& name) {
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

bool writeAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

mode_t newFileMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

bool IsValidChainName(const std::string& name) {
  return !name.empty() && name[0] != '-' && name.find('/') == std::string::npos && !hasBlankOrControl(name);
}

void RequireValidChainName(const std::string& name) {
  if (!IsValidChainName(name)) Fatal("ERROR: invalid chain name: " + name + "\n");
}

void RequireValidDataFileName(const std::string& name) {
  if (name.empty() || hasBlankOrControl(name)) Fatal("ERROR: invalid data file name: " + name + "\n");
}

namespace {

// Opens a new file with a fresh name beside `path`; returns its descriptor or -1.
int openTempBeside(const std::string& path, std::string& tempName) {
  std::string pattern = path + ".tmpXXXXXX";
  std::vector<char> templ(pattern.begin(), pattern.end());
  templ.push_back('\0');
  int fd = ::mkstemp(templ.data());
  if (fd >= 0) tempName = templ.data();
  return fd;
}

}  // namespace

std::string MakeTempFileBeside(const std::string& path) {
  std::string tempName;
  int fd = openTempBeside(path, tempName);
  if (fd < 0) return "";
  ::close(fd);
  return tempName;
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  std::string tempName;
  int fd = openTempBeside(path, tempName);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, newFileMode(path)) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tempName.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tempName.c_str());
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  content = buffer.str();
  return true;
}

bool CopyFileChecked(const std::string& from, const std::string& to) {
  std::string original, copy;
  if (!ReadWholeFile(from, original)) return false;
  if (!WriteFileAtomically(to, original)) return false;
  return ReadWholeFile(to, copy) && copy == original;
}

void RemoveMonitoringFiles(const std::string& chain) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
  if (!dir) return;
  std::vector<std::string> doomed;
  while (struct dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (!startsWith(name, "mon_" + chain) && !startsWith(name, "COV_" + chain)) continue;
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) doomed.push_back(name);
  }
  // A file that cannot be removed is skipped.
  for (const std::string& name : doomed) ::unlink(name.c_str());
}

bool WriteStopFlag(const std::string& chain) {
  return WriteFileAtomically(chain + ".run", "0\n");
}

bool ChainLockHeld(const std::string& chain) {
  FdCloser lock{::open((chain + ".lock").c_str(), O_RDONLY | O_CLOEXEC)};
  if (lock.fd < 0) return false;
  // A shared probe conflicts with the runner's exclusive lock and is dropped at once.
  if (::flock(lock.fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(lock.fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

std::string ShellWord(const std::string& word) {
  static const std::string safe =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:";
  if (!word.empty() && word.find_first_not_of(safe) == std::string::npos) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string BatchScriptLine(const std::string& programDir, const std::string& expPath, const std::string& chain) {
  return ShellWord(programDir + "quorvane") + " " + ShellWord(expPath + "/") + " " + ShellWord(chain) + "\n";
}

int RunAndWait(const std::string& program, const std::vector<std::string>& args, std::string& error,
               bool searchPath) {
  std::vector<char*> argv = argumentVector(program, args);
  pid_t pid = 0;
  int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                      : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    error = std::strerror(rc);
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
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
  return true;
}
