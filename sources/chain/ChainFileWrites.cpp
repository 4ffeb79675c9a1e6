/*
 * Whole-file rewrites go through files::DurableFile or files::ReplaceWhole, while appends and cuts
 * change the file in place and then pass through FlushToDisk. Failures end in Fatal, except that
 * FileSize and ReadFileBytes hand them back to the caller. Messages built with Why() read errno,
 * so no other call may disturb it first.
 */
#include "ChainFileWrites.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Fatal.h"
#include "DurableFile.h"

namespace {

std::string Why() {
  return std::strerror(errno);
}

bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  // EINVAL and EROFS mean the file or its filesystem does not support syncing, so they count as
  // success.
  const bool synced = result == 0 || errno == EINVAL || errno == EROFS;
  // close() may overwrite errno, which FlushToDisk still reports.
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

}  // namespace

void FlushToDisk(const std::string& path) {
  if (!SyncFile(path)) Fatal("error : cannot flush " + path + " to disk: " + Why() + "\n");
}

void RewriteAtomically(const std::string& path, const std::function<bool(std::streambuf*)>& write) {
  files::DurableFile file(path);
  // Commit runs only after `write` has returned true, so a failed fill never replaces `path`.
  if (!write(file.Buffer()) || !file.Commit())
    Fatal("error : cannot rewrite " + path + ": " + file.Problem() + "; it is left as it was\n");
}

void RewriteTextAtomically(const std::string& path, const std::string& content) {
  const std::string problem = files::ReplaceWhole(path, content);
  if (!problem.empty()) Fatal("error : cannot rewrite " + path + ": " + problem + "; it is left as it was\n");
}

long long FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

void CutFile(const std::string& path, long long length) {
  if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
    Fatal("error : cannot cut " + path + " back to " + std::to_string(length) + " bytes: " + Why() +
          "\n");
  }
  FlushToDisk(path);
}

void AppendChecked(const std::string& path, const std::function<bool()>& append) {
  // Taken before the append runs: if the file held 1000 bytes and a failed append leaves 1040, it
  // is truncated to 1000 again.
  const long long before = FileSize(path);
  if (!append()) {
    // Whatever part of the write reached the file is taken off again, so the
    // file holds only what was counted.
    if (before >= 0 && FileSize(path) > before &&
        ::truncate(path.c_str(), static_cast<off_t>(before)) != 0) {
      Fatal("error : cannot append to " + path + " and cannot cut it back to " +
            std::to_string(before) + " bytes: " + Why() + "\n");
    }
    Fatal("error : cannot append to " + path +
          " (disk full or no permission?); nothing more is counted\n");
  }
  FlushToDisk(path);
}

bool ReadFileBytes(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  // An empty file sets the fail bit on `all`, not on `in`, so it still returns true with empty
  // content.
  all << in.rdbuf();
  content = all.str();
  return !in.bad();
}
