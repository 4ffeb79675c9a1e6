#ifndef CHAIN_LOCK_H
#define CHAIN_LOCK_H

// The exclusive lock of a chain: an flock on "<chain>.lock", held by the one
// process that writes the chain (the runner for its whole run, brevold while
// it creates the files). The lock goes with the process: a killed runner
// leaves no stale lock behind. The file itself stays; removing it would let
// two processes lock two different files of the same name.

#include <string>

class ChainLock {
 public:
  // Takes the lock or ends the process (status 1) with a message saying that
  // another process works on the chain. Nothing of the chain is touched then.
  explicit ChainLock(const std::string& chainName);
  ~ChainLock();
  ChainLock(const ChainLock&) = delete;
  ChainLock& operator=(const ChainLock&) = delete;

 private:
  int fd;
};

#endif
