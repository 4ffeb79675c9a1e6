/*
 * Opens or creates the lock file and tries for an exclusive flock without waiting; the open
 * descriptor then carries the lock until the destructor closes it.
 */
#include "ChainLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Fatal.h"

ChainLock::ChainLock(const std::string& chainName) : fd(-1) {
  const std::string path = chainName + ".lock";
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    Fatal("error : cannot open the lock file " + path + ": " + std::strerror(errno) + "\n");
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved because close() may overwrite errno, which the busy test and the last message still
    // need.
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (error == EWOULDBLOCK) {
      Fatal("error : chain " + chainName + " is in use by another process (it holds " + path +
            "); stop it first\n");
    }
    Fatal("error : cannot lock " + path + ": " + std::strerror(error) + "\n");
  }
}

ChainLock::~ChainLock() {
  if (fd >= 0) ::close(fd);  // closing the last descriptor releases the flock
}
