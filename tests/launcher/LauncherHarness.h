#ifndef LAUNCHER_HARNESS_H
#define LAUNCHER_HARNESS_H

// Runs the launcher built for the tests in a fresh temporary directory, with the
// stand-in programs brevold and quorvane in its program directory and a stand-in
// qsub on PATH. Each stand-in appends one line to "standin.log" in the directory
// it runs in: its name, then every argument between "[" and "]".

#include <string>
#include <vector>

struct LauncherRun {
  int status = -1;
  std::string out;
  std::string err;
};

class LauncherSandbox {
 public:
  LauncherSandbox();
  ~LauncherSandbox();

  // Runs dravel_for_tests with `args` in the work directory, `input` on its
  // standard input.
  LauncherRun run(const std::vector<std::string>& args, const std::string& input = "");

  std::string path(const std::string& name) const { return work + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names in the work directory, sorted.
  std::vector<std::string> listing() const;
  // Lines of standin.log; with `waitFor`, waits (up to a few seconds) until a line
  // beginning with that word is there, for programs started in the background.
  std::vector<std::string> log(const std::string& waitFor = "") const;
  // An existing, stopped chain as brevold leaves it.
  void makeChain(const std::string& chain) const;

  std::string base;  // temporary directory of this sandbox
  std::string work;  // the launcher's working directory
  std::string bin;   // directory put first on PATH (holds the stand-in qsub)
};

// A small clean DNA alignment in the layout the launcher reads.
extern const char* const kCleanDna;

#endif
