#ifndef BENCH_CASEPARAMETERS_H
#define BENCH_CASEPARAMETERS_H

// The run parameters of one of the launcher's cases as a new chain reads them:
// the launcher's init file, its breakpoint count replaced when one is given,
// written into a scratch directory, read with the generator seeded by 1 and
// updated; the file and its directory are gone once it is read. Needs the
// launcher's parts (see LauncherCases.h).

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "InitScript.h"
#include "LauncherCases.h"
#include "MCParameters.h"
#include "Random.h"

namespace benchcases {

// The init text with its "BPnumber" line holding `count` (negative: left alone).
inline std::string WithBreakpointCount(std::string text, int count) {
  const size_t at = text.find("BPnumber");
  if (count < 0 || at == std::string::npos) return text;
  const size_t end = text.find('\n', at);
  return text.replace(at, end - at, "BPnumber " + std::to_string(count));
}

// `pattern` names the scratch directory (ending in XXXXXX).
inline std::unique_ptr<MCParameters> CaseParameters(const Case& c, int breakpoints, const char* pattern) {
  const std::string dir = ScratchDirectory(pattern);
  options o = LauncherOptionsFor(c);
  std::ofstream(dir + "init_bench") << WithBreakpointCount(InitScriptText(o, {}, ""), breakpoints);
  class Random seed(1);
  auto p = std::make_unique<MCParameters>();
  p->SetPath("");
  p->InitFromFile(dir + "init_bench");
  p->Update();
  std::remove((dir + "init_bench").c_str());
  rmdir(dir.c_str());
  return p;
}

}  // namespace benchcases

#endif
