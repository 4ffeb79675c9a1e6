#include "SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "Fatal.h"

namespace files {

namespace {

bool hasBlankOrControl(const std::string& name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == ' ') return true;
  }
  return false;
}

int openTempBeside(const std::string& path, std::string& tempName) {
  std::string pattern = path + ".tmpXXXXXX";
  std::vector<char> templ(pattern.begin(), pattern.end());
  templ.push_back('\0');
  int fd = ::mkstemp(templ.data());
  if (fd >= 0) tempName = templ.data();
  return fd;
}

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

// The mode a replacement gets: the old file's, or what the umask allows.
mode_t newFileMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool IsValidChainName(const std::string& name) {
  return !name.empty() && name[0] != '-' && name.find('/') == std::string::npos && !hasBlankOrControl(name);
}

void RequireValidChainName(const std::string& name) {
  if (!IsValidChainName(name)) Fatal("ERROR: invalid chain name: " + name + "\n");
}

std::string MakeTempFileBeside(const std::string& path) {
  std::string tempName;
  int fd = openTempBeside(path, tempName);
  if (fd < 0) return "";
  ::close(fd);
  return tempName;
}

bool CommitTempFile(const std::string& temporary, const std::string& target) {
  int fd = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC);
  bool ok = fd >= 0 && ::fchmod(fd, newFileMode(target)) == 0 && ::fsync(fd) == 0;
  if (fd >= 0) ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  std::string tempName;
  int fd = openTempBeside(path, tempName);
  if (fd < 0) return false;
  bool ok = writeAll(fd, content);
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  return CommitTempFile(tempName, path);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ExistsButNotRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace files
