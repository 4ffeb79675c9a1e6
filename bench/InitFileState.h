#ifndef BENCH_INITFILESTATE_H
#define BENCH_INITFILESTATE_H

// A benchmark's state from an init file: the file is rewritten with its
// alignment name made absolute and the given lines put before its state section
// (`settings`) and at the head of it (`stateHead`), read into new run
// parameters with the generator seeded by 1, initialised and updated.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

namespace benchinit {

inline std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

inline std::string RewriteInit(const std::string& program, const std::string& path, const std::string& settings,
                               const std::string& stateHead) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read init file %s\n", program.c_str(), path.c_str());
    std::exit(1);
  }
  std::ostringstream out;
  std::string line;
  bool stateSeen = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "DataFile" && !second.empty() && second[0] != '/') {
      std::string dir = Directory(path);
      if (dir.empty() || dir[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) dir = std::string(cwd) + "/" + dir;
      }
      out << "DataFile " << dir + second << "\n";
    } else if (first == "InitState" && !stateSeen) {
      stateSeen = true;
      out << settings << "InitState\n" << stateHead;
    } else {
      out << line << "\n";
    }
  }
  if (!stateSeen) {
    std::fprintf(stderr, "%s: no InitState in %s\n", program.c_str(), path.c_str());
    std::exit(1);
  }
  return out.str();
}

inline std::unique_ptr<MCParameters> LoadInit(const std::string& program, const std::string& path,
                                               const std::string& settings, const std::string& stateHead) {
  std::string name = "/tmp/" + program + "_init_XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    std::perror((program + ": temporary init file").c_str());
    std::exit(1);
  }
  close(fd);
  {
    std::ofstream tmp(name);
    tmp << RewriteInit(program, path, settings, stateHead);
  }
  class Random seeder(1);
  auto p = std::make_unique<MCParameters>();
  p->SetPath("");  // both the temporary init file and the alignment have absolute names
  p->InitFromFile(name);
  unlink(name.c_str());
  p->currentState->Initialise();
  p->Update();
  return p;
}

}  // namespace benchinit

#endif
