/*
 * Swaps a file's whole content by resolving the target through links, filling a temporary file
 * beside it and committing that over the resolved path. Errors travel back as text, so an empty
 * string means success.
 */
#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "SafeFiles.h"

namespace {

bool writeAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    // A signal that interrupts the call before any byte moves leaves done unchanged, so the same
    // range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns zero sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ReplaceFileContent(const std::string& target, const std::string& content) {
  if (target.empty()) return "the file name is empty";
  if (files::ExistsButNotRegular(target)) return "it is not a regular file";
  // Through a link, the linked file is the one replaced.
  std::string path = target;
  if (char* real = ::realpath(target.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  errno = 0;
  const std::string temporary = files::MakeTempFileBeside(path);
  if (temporary.empty()) return std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
  bool written = fd >= 0 && writeAll(fd, content);
  // Saved now, because close and unlink below can overwrite errno before the message is built.
  int error = written ? 0 : errno;
  // Some file systems report a delayed write error only at close, so a failure here also stops the
  // commit.
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return std::strerror(error);
  }
  errno = 0;
  if (!files::CommitTempFile(temporary, path)) return errno != 0 ? std::strerror(errno) : "the rename failed";
  return "";
}

bool NamesOneFile(const std::string& a, const std::string& b) { return a == b || files::SameFile(a, b); }
