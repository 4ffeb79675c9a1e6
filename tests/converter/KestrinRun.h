#ifndef KESTRINRUN_H
#define KESTRINRUN_H

#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with its files.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names of the files in the directory, sorted.
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in directory `dir` (fork/exec, no shell) and collects its
// standard output and error. Fails the current test when a sanitizer reported anything.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir);

// Runs the converter built with the suite.
RunResult runKestrin(const std::vector<std::string>& args, const std::string& dir);

std::string readWholeFile(const std::string& path);

#endif
