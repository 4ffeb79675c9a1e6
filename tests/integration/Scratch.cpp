/*
 * Runs programs and test code in child processes with their output captured in temporary files,
 * and manages the scratch directories they work in. RunProgram and RunInChild follow one path:
 * open two capture files, flush, fork, point the child's streams at the files, and pass the pid to
 * Collect. Collect waits for the child before it reads either file, so a child can write a lot
 * without blocking on a reader, as it could on a pipe.
 */
#include "Scratch.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace {

// Reads a file descriptor to its end.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// A temporary file for one stream of a child; read back and removed after the child ends.
struct CaptureFile {
  std::string name;
  int fd = -1;
  CaptureFile() {
    char pattern[] = "/tmp/quorv-integration-capture-XXXXXX";
    fd = mkstemp(pattern);
    if (fd < 0) throw std::runtime_error("cannot create a capture file");
    name = pattern;
  }
  // Works once per object, since it closes the descriptor and removes the file. The child's
  // descriptor shares its offset with this one, so after the child has written, the offset stands
  // at the end and must be moved back first.
  std::string Take() {
    lseek(fd, 0, SEEK_SET);
    std::string text = Drain(fd);
    close(fd);
    unlink(name.c_str());
    return text;
  }
};

// A child that calls exit(3) gives 3; one killed by a signal, such as SIGALRM from the deadline,
// gives -1.
int StatusOf(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

// Under the sanitizers a fault in a child ends it with status 1, like a refusal:
// its report is what tells the two apart.
void RequireNoSanitizerReport(const Outcome& o, const std::string& who) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    // ADD_FAILURE is not fatal, so Collect still returns the outcome to the test.
    if (o.err.find(mark) != std::string::npos) ADD_FAILURE() << who << " reported a fault:\n" << o.err;
  }
}

// Waits for the child to end and gathers its status and both captured streams,
// which must hold no sanitizer report.
Outcome Collect(pid_t pid, CaptureFile& out, CaptureFile& err, const std::string& who) {
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome outcome;
  outcome.status = StatusOf(wstatus);
  outcome.out = out.Take();
  outcome.err = err.Take();
  RequireNoSanitizerReport(outcome, who);
  return outcome;
}

}  // namespace

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/quorv-integration-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::string(made) + "/";
}

ScratchDir::~ScratchDir() {
  if (DIR* dir = opendir(path_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // unlink does not remove directories and rmdir needs an empty one, so this cleanup relies on
      // the scratch directory staying flat.
      if (name != "." && name != "..") unlink((path_ + name).c_str());
    }
    closedir(dir);
  }
  rmdir(path_.c_str());
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream os(File(name), std::ios::binary | std::ios::trunc);
  os << bytes;
}

std::string ScratchDir::Read(const std::string& name) const { return ReadWholeFile(File(name)); }

bool ScratchDir::Exists(const std::string& name) const { return access(File(name).c_str(), F_OK) == 0; }

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(path_.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order, and tests need a stable one to compare.
  std::sort(names.begin(), names.end());
  return names;
}

void ScratchDir::CopyIn(const std::string& from, const std::string& name) const {
  Write(name, ReadWholeFile(from));
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream is(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string; use Exists to tell it from an empty
  // file.
  return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

std::string ExampleFile(const std::string& name) { return std::string(QUORV_EXAMPLE_DATA) + name; }

ExecArguments::ExecArguments(const std::string& path, const std::vector<std::string>& args) : words_{path} {
  words_.insert(words_.end(), args.begin(), args.end());
  // Pointers are taken only once words_ is complete, because growing the vector could move the
  // strings they point into.
  for (std::string& w : words_) pointers_.push_back(&w[0]);
  pointers_.push_back(nullptr);
}

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, unsigned deadlineSeconds) {
  const std::string path = std::string(QUORV_BIN) + program;
  const ExecArguments command(path, args);

  CaptureFile out, err;
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit ends the child without running the test program's exit handlers. Status 126 means the
    // directory could not be entered, 127 that execv failed.
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(out.fd, 1);
    dup2(err.fd, 2);
    if (deadlineSeconds > 0) alarm(deadlineSeconds);  // kept across execv
    execv(path.c_str(), command.argv());
    _exit(127);
  }
  return Collect(pid, out, err, program);
}

Outcome RunInChild(const std::function<void()>& body) {
  CaptureFile out, err;
  // Text still buffered here would be copied by fork and flushed again by the child into its
  // capture file.
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out.fd, 1);
    dup2(err.fd, 2);
    // Expectations that fail inside the body are recorded in the child's memory only; the parent
    // sees just the output and the status.
    body();
    std::cout.flush();
    std::cerr.flush();
    _exit(0);
  }
  return Collect(pid, out, err, "a child process");
}

void InDirectory(const std::string& dir, const std::function<void()>& body) {
  char* here = getcwd(nullptr, 0);
  if (here == nullptr || chdir(dir.c_str()) != 0) {
    std::free(here);
    throw std::runtime_error("cannot enter " + dir);
  }
  struct Back {
    char* to;
    ~Back() {
      // The destructor also runs when the body throws. Failing to return would leave later
      // relative paths pointing into the wrong directory, so it aborts.
      if (chdir(to) != 0) std::abort();
      std::free(to);
    }
  } back{here};
  body();
}
